// The upload: bring in PacketName.PCK, expand it and import the replies.
#pragma once

namespace kesto {

class DoorSession;

void UploadPacket(DoorSession& s);

}  // namespace kesto

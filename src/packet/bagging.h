// Bagging: gathering the caller's new messages into the packet.
#pragma once

namespace kesto {

class DoorSession;

// The whole bagging run; goes on into SendPacket when it bagged messages.
void BagMessages(DoorSession& s);

}  // namespace kesto

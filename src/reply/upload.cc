// Placeholder until this part lands.
#include "reply/upload.h"

#include "session/door_session.h"

namespace kesto {

void UploadPacket(DoorSession&) {}

}  // namespace kesto

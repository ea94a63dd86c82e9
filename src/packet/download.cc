// Placeholder until this part lands.
#include "packet/download.h"

#include "session/door_session.h"

namespace kesto {

void SendPacket(DoorSession&) {}

}  // namespace kesto

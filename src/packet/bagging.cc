// Placeholder until this part lands.
#include "packet/bagging.h"

#include "session/door_session.h"

namespace kesto {

void BagMessages(DoorSession&) {}

}  // namespace kesto

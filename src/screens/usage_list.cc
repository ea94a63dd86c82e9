// Placeholder until this part lands.
#include "screens/usage_list.h"

#include "session/door_session.h"

namespace kesto {

void UsageList(DoorSession&) {}

}  // namespace kesto

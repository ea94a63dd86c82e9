// Placeholder until this part lands.
#include "screens/configuration_menu.h"

#include "session/door_session.h"

namespace kesto {

void ConfigurationMenu(DoorSession&) {}

}  // namespace kesto

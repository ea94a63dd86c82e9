// Placeholder until this part lands.
#include "screens/help_viewer.h"

#include "session/door_session.h"

namespace kesto {

void HelpViewer(DoorSession&) {}

}  // namespace kesto

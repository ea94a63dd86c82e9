#pragma once

namespace kesto {

class DoorSession;

// The caller's settings menu; writes the door record once when it is left.
void ConfigurationMenu(DoorSession& s);

}  // namespace kesto

// The door's main program and its main menu.
#pragma once

namespace kesto {

class DoorSession;

// Runs a whole session and returns the exit status.
int RunDoor(DoorSession& s);
// One pass of the main menu.
void MainMenu(DoorSession& s);

}  // namespace kesto

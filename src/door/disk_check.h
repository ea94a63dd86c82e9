// The free-space check of start-up.
#pragma once

namespace kesto {

class DoorSession;

// Ends the run, with a note to the caller, when the drive holds less than KESTO.CNF's
// minimum of free K.
void CheckDiskSpace(DoorSession& s);

}  // namespace kesto

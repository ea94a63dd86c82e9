// The free-space check: at start-up, and again before every receive and import of an upload.
#pragma once

namespace kesto {

class DoorSession;

// True when the current drive holds at least KESTO.CNF's minimum of free K; otherwise writes
// the low-space note to the caller and returns false.
bool EnoughDiskSpace(DoorSession& s);

// Start-up's check: ends the run after the note.
void CheckDiskSpace(DoorSession& s);

}  // namespace kesto

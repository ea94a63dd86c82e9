// KESTO.CTL: finding or creating the caller's door record at start-up, and writing it back.
#pragma once

namespace kesto {

class DoorSession;

// Finds or creates the caller's record, counts the visit and writes the record back. Leaves
// the door user file open.
void LookUpDoorUser(DoorSession& s);
// Appends a new record for a caller new to the door (from USER.CTL).
void NewDoorUser(DoorSession& s);
// Writes DoorUser at DoorUserIndex (strict).
void WriteDoorUser(DoorSession& s);

}  // namespace kesto

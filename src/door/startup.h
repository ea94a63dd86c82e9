// Start-up: the log, the command line, GT.CNF, the work directory, the outside programs,
// KESTO.CNF and the disk check, GTUSER.BBS, the packet file, the door user record and the
// area table.
#pragma once

namespace kesto {

class DoorSession;

void StartUp(DoorSession& s);

}  // namespace kesto

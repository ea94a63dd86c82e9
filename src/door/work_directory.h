// The node's work directory, \KS$WORK$.<node>[suffix]: the current directory for the run.
#pragma once

namespace kesto {

class DoorSession;

// Changes into the work directory, making it when it is not there; a fatal error when it
// cannot be made. A work directory left by an earlier run keeps no link or directory.
void EnterWorkDir(DoorSession& s);

}  // namespace kesto

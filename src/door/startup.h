// Start-up: the log, the command line, GT.CNF, KESTO.CNF, GTUSER.BBS, the work directory, the
// outside programs, the disk check, the packet file, the door user record and the area table.
#pragma once

#include <string>

namespace kesto {

class DoorSession;

void StartUp(DoorSession& s);

// Takes the next field off the front of InputBuffer: the text before the first blank, which
// is removed together with that blank. Without a blank the field is empty and InputBuffer
// stays as it is.
std::string NextWord(DoorSession& s);

// The name to run a program by: the name alone when it is in the current directory, else the
// directory of SearchPath that holds it and the name. Fatal error when it is nowhere.
std::string FindOnPath(DoorSession& s, const std::string& name);
// The same search without the fatal error: empty when not found.
std::string SearchPathFor(DoorSession& s, const std::string& name);

}  // namespace kesto

// The outside programs the door runs, found along the search path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kesto {

class DoorSession;

// The directories of a search path: ";" separates them, and so does ":" as on POSIX hosts,
// except the ":" right after a single drive letter.
std::vector<std::string> PathDirectories(std::string_view path);

// The name to run a program by: the directory of SearchPath that holds it and the name. Fatal
// error when it is nowhere.
std::string FindOnPath(DoorSession& s, const std::string& name);
// The same search without the fatal error: empty when not found.
std::string SearchPathFor(DoorSession& s, const std::string& name);

// Finds PKZIP, PKUNZIP and DSZ along PATH.
void FindPrograms(DoorSession& s);

}  // namespace kesto

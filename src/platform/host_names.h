// Finding DOS names in host directories: a name that exists is matched without regard to
// ASCII letter case (an exact match wins); a name that does not exist stays as written, so a
// new file or directory is created exactly as the door spells it.
#pragma once

#include <string>
#include <vector>

namespace kesto {

// The entries of host directory dir that equal name ignoring ASCII case: the exact one first
// (when present), the others in byte order. Empty when there are none or dir is unreadable.
std::vector<std::string> CaseMatches(const std::string& dir, const std::string& name);

// root joined with names, each name replaced by its first case match while the directories
// on the way exist. exact_missing: the caller has just found that root joined with names as
// written does not exist.
std::string MatchHostNames(const std::string& root, const std::vector<std::string>& names,
                           bool exact_missing = false);

// True when host_path names a directory (following symbolic links).
bool IsHostDirectory(const std::string& host_path);

}  // namespace kesto

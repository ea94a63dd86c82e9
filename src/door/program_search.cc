#include "door/program_search.h"

#include "session/activity_log.h"
#include "session/door_session.h"

namespace kesto {

std::vector<std::string> PathDirectories(std::string_view path) {
  std::vector<std::string> dirs;
  std::string current;
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    bool drive_colon = c == ':' && current.size() == 1 &&
                       ((current[0] >= 'A' && current[0] <= 'Z') ||
                        (current[0] >= 'a' && current[0] <= 'z'));
    if (c == ';' || (c == ':' && !drive_colon)) {
      if (!current.empty()) dirs.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) dirs.push_back(current);
  return dirs;
}

namespace {

// An entry with a drive ("C:\BIN", "D:") or a root ("\BIN", "/usr/bin"). Any other (".",
// "BIN") would be looked up from the current directory, the work directory, which holds
// what callers send.
bool Anchored(const std::string& dir) {
  const bool drive = dir.size() >= 2 && dir[1] == ':' &&
                     ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z'));
  return drive || dir[0] == '\\' || dir[0] == '/';
}

}  // namespace

// The current directory (the work directory) is never searched: it holds what callers send.
// So a PATH entry relative to it is skipped too.
std::string SearchPathFor(DoorSession& s, const std::string& name) {
  for (const std::string& dir : PathDirectories(s.SearchPath.view())) {
    if (!Anchored(dir)) continue;
    char last = dir.back();
    std::string candidate = dir + ((last == ':' || last == '\\') ? "" : "\\") + name;
    if (s.env.ProgramExists(candidate)) return candidate;
  }
  return std::string();
}

std::string FindOnPath(DoorSession& s, const std::string& name) {
  std::string found = SearchPathFor(s, name);
  if (found.empty()) FatalError(s, "Cannot find " + name + " in DOS Path");
  return found;
}

void FindPrograms(DoorSession& s) {
  std::string path;
  if (!s.env.GetVar("PATH", &path)) path.clear();
  s.SearchPath = path;
  s.PkzipPath = FindOnPath(s, "PKZIP.EXE");
  s.PkunzipPath = FindOnPath(s, "PKUNZIP.EXE");
  s.DszPath = SearchPathFor(s, "DSZ.EXE");
  if (s.DszPath.empty()) s.DszPath = FindOnPath(s, "DSZ.COM");
}

}  // namespace kesto

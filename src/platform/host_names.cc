#include "platform/host_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/dos_path.h"
#include "platform/ascii.h"

namespace kesto {

namespace {


bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<std::string> CaseMatches(const std::string& dir, const std::string& name) {
  std::vector<std::string> others;
  bool exact = false;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d != nullptr) {
    while (struct dirent* e = ::readdir(d)) {
      if (!AsciiEqualIgnoringCase(name, e->d_name)) continue;
      if (name == e->d_name) {
        exact = true;
      } else {
        others.emplace_back(e->d_name);
      }
    }
    ::closedir(d);
  }
  std::sort(others.begin(), others.end());
  if (exact) others.insert(others.begin(), name);
  return others;
}

std::string MatchHostNames(const std::string& root, const std::vector<std::string>& names) {
  std::string path = root;
  // The common case first: every name exists as written, so the exact path is the match (an
  // exact name wins at every step), found with one look instead of one per name.
  std::string whole = root;
  for (const std::string& name : names) whole = JoinHostPath(whole, name);
  if (Exists(whole)) return whole;
  bool dir_exists = true;
  for (const std::string& name : names) {
    std::string exact = JoinHostPath(path, name);
    if (!dir_exists || Exists(exact)) {
      path = std::move(exact);
      continue;
    }
    std::vector<std::string> matches = CaseMatches(path, name);
    if (matches.empty()) {
      path = std::move(exact);
      dir_exists = false;
    } else {
      path = JoinHostPath(path, matches.front());
    }
  }
  return path;
}

bool IsHostDirectory(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kesto

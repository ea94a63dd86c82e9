// Where a path on drive C: ("C:\GT\MSG") lies on the host, for a board whose drive C: is the
// host directory root.
#pragma once

#include <algorithm>
#include <string>

namespace kesto {

inline std::string DriveCHostPath(const std::string& root, const std::string& dos_path) {
  std::string rest = dos_path.substr(2);  // without "C:"
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return root + rest;
}

}  // namespace kesto

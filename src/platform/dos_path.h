// DOS paths on the host: which host directory a DOS path hangs from and the names below it.
// Pure string logic; matching the names against real directories is the host layer's part.
//
//   "C:\GT\MSG"   drive C:, from its root
//   "C:GT"        drive C:, from its current directory when C: is current, else from its root
//   "\GT"         the current drive's root
//   "/srv/bbs\X"  a host path as it stands ("/" is its root)
//   "GT\MSG"      the DOS current directory
//
// "\" and "/" both separate names, empty names and "." are skipped, and ".." drops the last
// name but never climbs above the root.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

struct DosLocation {
  char drive = 0;                  // 'A'..'Z'; 0 for a host path given from "/"
  std::vector<std::string> names;  // below the root, as written
  bool operator==(const DosLocation&) const = default;
};

// The drive mapping and the DOS current directory of one run. One current directory is kept
// (for the current drive); changing into a directory of another drive makes that drive
// current, and another drive's relative paths start from its root.
class DosPathMap {
 public:
  // Drive X's root is vars["KESTO_DRIVE_X"] (a relative value is taken from start_dir); drive
  // C: defaults to start_dir. vars["KESTO_DRIVE"] names the current drive ("D" or "D:"),
  // C: otherwise. The current directory starts at the current drive's root.
  DosPathMap(const std::map<std::string, std::string>& vars, const std::string& start_dir);

  // Takes dos_path apart against the current directory. False when it lies on a drive that
  // has no root.
  bool Parse(std::string_view dos_path, DosLocation* out) const;

  // The host directory a location's names hang from: its drive's root, or "/". False for a
  // drive without a root.
  bool Root(const DosLocation& loc, std::string* root) const;

  // Root and names joined with "/", letter case as written. False as for Root.
  bool Join(const DosLocation& loc, std::string* host_path) const;

  const DosLocation& current() const { return current_; }
  char current_drive() const { return current_drive_; }
  // Makes loc the current directory, and its drive (if any) the current drive.
  void SetCurrent(const DosLocation& loc);

 private:
  std::map<char, std::string> roots_;  // upper-case letter -> host directory
  char current_drive_ = 'C';
  DosLocation current_;
};

// True for a path without a root: neither "\" nor "/" after an optional drive ("KESTO.BAG",
// "C:KESTO.BAG"). The door names the files of its work directory, its current directory for
// the run, this way and nothing else.
bool IsRelativeDosPath(std::string_view dos_path);

// Joins a host directory and a name without doubling the "/".
std::string JoinHostPath(const std::string& dir, const std::string& name);

}  // namespace kesto

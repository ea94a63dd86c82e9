/*
 * Maps DOS paths onto host directories. The constructor gives drive letters their host roots;
 * Parse resolves a path against the current location into a drive and a list of names, and Join
 * puts the drive's root in front of those names. Drive 0 stands for the host's own root and has no
 * entry in roots_. SetCurrent changes where later relative paths start.
 */
#include "platform/dos_path.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A host directory without trailing "/" (except the root itself).
std::string TrimHostDir(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// Applies the names of text to names: empty and "." skipped, ".." pops but never past the root.
void AppendNames(std::string_view text, std::vector<std::string>* names) {
  size_t i = 0;
  // The end position is included: empty text or a trailing separator gives one last empty name,
  // which is skipped.
  while (i <= text.size()) {
    size_t j = i;
    while (j < text.size() && !IsSeparator(text[j])) ++j;
    std::string_view name = text.substr(i, j - i);
    if (name == "..") {
      if (!names->empty()) names->pop_back();
    } else if (!name.empty() && name != ".") {
      names->emplace_back(name);
    }
    i = j + 1;
  }
}

}  // namespace

std::string JoinHostPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

DosPathMap::DosPathMap(const std::map<std::string, std::string>& vars,
                       const std::string& start_dir) {
  const std::string start = TrimHostDir(start_dir);
  for (char d = 'A'; d <= 'Z'; ++d) {
    auto it = vars.find(std::string("KESTO_DRIVE_") + d);
    if (it == vars.end() || it->second.empty()) continue;
    std::string root = it->second;
    // A relative root is taken from the start directory: mail under /door becomes /door/mail.
    if (root[0] != '/') root = JoinHostPath(start, root);
    roots_[d] = TrimHostDir(root);
  }
  // Only C gets a root without a variable; for other letters left unset Parse returns false.
  if (roots_.find('C') == roots_.end()) roots_['C'] = start;
  auto cur = vars.find("KESTO_DRIVE");
  if (cur != vars.end() && !cur->second.empty() && IsLetter(cur->second[0])) {
    current_drive_ = AsciiUpper(cur->second[0]);
  }
  current_.drive = current_drive_;
}

// A drive letter alone does not make a path absolute: C:MAIL and C: are relative, C:\MAIL is not.
bool IsRelativeDosPath(std::string_view dos_path) {
  if (dos_path.size() >= 2 && IsLetter(dos_path[0]) && dos_path[1] == ':') {
    dos_path.remove_prefix(2);
  }
  return dos_path.empty() || !IsSeparator(dos_path[0]);
}

bool DosPathMap::Parse(std::string_view dos_path, DosLocation* out) const {
  DosLocation loc;
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') {
    loc.drive = AsciiUpper(rest[0]);
    rest.remove_prefix(2);
    if (rest.empty() || !IsSeparator(rest[0])) {
      // Only one current directory is kept, so D:MAIL starts at D's root unless D is the current
      // location's drive.
      if (loc.drive == current_.drive) loc.names = current_.names;
    }
  } else if (!rest.empty() && rest[0] == '/') {
    loc.drive = 0;
  } else if (!rest.empty() && rest[0] == '\\') {
    loc.drive = current_drive_;
  } else {
    loc = current_;
  }
  if (loc.drive != 0 && roots_.find(loc.drive) == roots_.end()) return false;
  // A leading separator is still in rest; it yields an empty name, which is skipped.
  AppendNames(rest, &loc.names);
  *out = std::move(loc);
  return true;
}

bool DosPathMap::Root(const DosLocation& loc, std::string* root) const {
  if (loc.drive == 0) {
    root->assign(1, '/');  // (not = "/": GCC 12 warns falsely at -O2)
    return true;
  }
  auto it = roots_.find(loc.drive);
  if (it == roots_.end()) return false;
  *root = it->second;
  return true;
}

bool DosPathMap::Join(const DosLocation& loc, std::string* host_path) const {
  std::string path;
  if (!Root(loc, &path)) return false;
  for (const std::string& name : loc.names) path = JoinHostPath(path, name);
  *host_path = std::move(path);
  return true;
}

void DosPathMap::SetCurrent(const DosLocation& loc) {
  current_ = loc;
  // Drive 0 leaves current_drive_ alone, so a path with a leading backslash still finds the last
  // lettered drive.
  if (loc.drive != 0) current_drive_ = loc.drive;
}

}  // namespace kesto

// Fuzzes the DOS path map and the case-insensitive name lookup on a real tree in a temporary
// directory: drive C: and D: roots (D: a link to a directory beside C:), E: unmapped, and odd
// entries in C: (names differing only in case, blanks, dots, a backslash, links up, out, to
// themselves and to nothing), and two text directories, one small and one of several blocks,
// whose names differ from the door's only in the case of their extension.
//
// Input: byte 0 picks the current drive, then NUL-separated DOS paths; the first one also
// becomes the current directory. Every path that parses must come out below its drive's
// root (or below "/" for a host path), with no ".", ".." or empty name left, before and after
// its names are matched against the tree; and the match must be the one a plain walk finds
// (every directory on the way read, the exact name first, else the first other case in byte
// order), also when the caller says the exact path is missing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/host_names.h"

namespace {

namespace fs = std::filesystem;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Tree {
  std::string base;
  std::string c, d;
  Tree() {
    char templ[] = "/tmp/kesto-path-fuzz-XXXXXX";
    Check(mkdtemp(templ) != nullptr);
    base = templ;
    c = base + "/c";
    d = base + "/d";
    for (const char* dir : {"/c/GT/MSG/GENERAL", "/c/gt/msg", "/c/Gt/Msg Dir", "/c/...",
                            "/c/..x", "/c/a\\b", "/c/WORK", "/outside/SECRET", "/dreal/GT"}) {
      fs::create_directories(base + dir);
    }
    for (const char* file : {"/c/GT/GT.CNF", "/c/gt/gt.cnf", "/c/GT/MSG/GENERAL/MESSAGE.CTL",
                             "/c/WORK/KESTO.MSG", "/outside/SECRET/X"}) {
      std::ofstream(base + file) << "x";
    }
    fs::create_directory_symlink("..", c + "/UP");
    fs::create_directory_symlink(base + "/outside", c + "/OUT");
    fs::create_symlink("LOOP", c + "/LOOP");
    fs::create_symlink("NOWHERE", c + "/DANGLING");
    fs::create_directory_symlink(base + "/dreal", d);
    // The door's text files, some in other cases; the large directory takes several blocks.
    for (const char* dir : {"/c/GT/MSG/GENERAL/GTMSGS", "/c/gt/msg/gtmsgs"}) {
      fs::create_directories(base + dir);
      for (const char* name : {"00001.MES", "00002.mes", "00003.Mes", "00003.mES", "00004.meS",
                               "00004.MEs", "00005.mes", "00005.MES", "A", "b", "abcd.ef"}) {
        std::ofstream(base + dir + "/" + name) << "x";
      }
    }
    for (int i = 100; i < 700; ++i) {
      std::ofstream(c + "/GT/MSG/GENERAL/GTMSGS/" + std::to_string(i) + ".MES") << "x";
    }
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

bool Below(const std::string& path, const std::string& root) {
  if (path == root) return true;
  const std::string prefix = root.ends_with("/") ? root : root + "/";
  if (!path.starts_with(prefix)) return false;
  std::string_view rest = std::string_view(path).substr(prefix.size());
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = rest.find('/', at);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view name = rest.substr(at, end - at);
    if (name.empty() || name == "." || name == "..") return false;
    at = end + 1;
  }
  return true;
}

// The match by the plainest means: each directory on the way read whole.
std::string WalkedMatch(const std::string& root, const std::vector<std::string>& names) {
  std::string path = root;
  bool dir_exists = true;
  for (const std::string& name : names) {
    std::vector<std::string> matches;
    if (dir_exists) matches = kesto::CaseMatches(path, name);
    if (matches.empty()) dir_exists = false;
    path = kesto::JoinHostPath(path, matches.empty() ? name : matches.front());
  }
  return path;
}

void CheckLocation(const kesto::DosPathMap& map, const kesto::DosLocation& loc) {
  const Tree& tree = TheTree();
  for (const std::string& name : loc.names) {
    Check(!name.empty() && name != "." && name != "..");
    Check(name.find('/') == std::string::npos && name.find('\\') == std::string::npos);
  }
  std::string root;
  if (!map.Root(loc, &root)) {
    Check(loc.drive != 'C' && loc.drive != 'D' && loc.drive != 0);
    return;
  }
  if (loc.drive == 0) {
    Check(root == "/");
  } else {
    Check(loc.drive == 'C' || loc.drive == 'D');
    Check(root == (loc.drive == 'C' ? tree.c : tree.d));
  }
  std::string joined;
  Check(map.Join(loc, &joined));
  Check(Below(joined, root));
  const std::string matched = kesto::MatchHostNames(root, loc.names);
  Check(Below(matched, root));
  const std::string walked = WalkedMatch(root, loc.names);
  Check(matched == walked);
  struct stat st;
  if (lstat(joined.c_str(), &st) != 0) {
    Check(kesto::MatchHostNames(root, loc.names, /*exact_missing=*/true) == walked);
  }
  (void)kesto::IsHostDirectory(matched);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Tree& tree = TheTree();
  if (size == 0) return 0;
  static const char* const kDrives[] = {"", "C", "D:", "E", "d"};
  std::map<std::string, std::string> vars = {{"KESTO_DRIVE_C", tree.c}, {"KESTO_DRIVE_D", tree.d}};
  if (const char* drive = kDrives[data[0] % 5]; *drive) vars["KESTO_DRIVE"] = drive;
  kesto::DosPathMap map(vars, tree.c);

  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  bool first = true;
  for (int paths = 0; paths < 8 && !rest.empty(); ++paths) {
    const size_t end = rest.find('\0');
    const std::string path(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    kesto::DosLocation loc;
    if (!map.Parse(path, &loc)) continue;
    CheckLocation(map, loc);
    if (first) {
      map.SetCurrent(loc);
      CheckLocation(map, map.current());
      first = false;
    }
  }
  return 0;
}

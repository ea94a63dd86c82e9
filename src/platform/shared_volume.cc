#include "platform/shared_volume.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <vector>

namespace kesto {

namespace {

constexpr long kFuseMagic = 0x65735546;
// What a mount's client prints in its command line when the kernel keeps nothing.
const char* const kTimeouts[] = {"attribute-timeout", "entry-timeout", "negative-timeout"};

// mountinfo writes blanks and a few other bytes of a path as \ooo.
std::string Unescaped(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string oct = field.substr(i + 1, 3);
      if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(oct, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The whole of a small file (a /proc or .meta text); false when it cannot be read.
bool ReadWhole(const std::string& path, std::string* text) {
  text->clear();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return n == 0;
    }
    text->append(buf, static_cast<size_t>(n));
  }
}

// The mount point and file system type of the mount that holds device dev.
bool MountOf(dev_t dev, std::string* mount_point, std::string* fs_type) {
  std::string table;
  if (!ReadWhole("/proc/self/mountinfo", &table)) return false;
  std::istringstream in(table);
  const std::string want = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, devno, root, point, word;
    if (!(fields >> id >> parent >> devno >> root >> point) || devno != want) continue;
    while (fields >> word && word != "-") {
    }
    if (!(fields >> *fs_type)) return false;
    *mount_point = Unescaped(point);
    return true;
  }
  return false;
}

// True when the command line holds the option with the value 0, as a word of its own.
bool HasZero(const std::string& cmdline, const std::string& option) {
  const std::string word = "--" + option + "=0";
  for (size_t at = cmdline.find(word); at != std::string::npos;
       at = cmdline.find(word, at + 1)) {
    const size_t after = at + word.size();
    if (after == cmdline.size() || cmdline[after] == ' ' || cmdline[after] == '"') return true;
  }
  return false;
}

std::string GlusterHazard(const std::string& mount_point) {
  // The client's own view of itself: the translators of its active graph, its command line.
  const std::string meta = mount_point + "/.meta";
  std::vector<std::string> wrong;
  DIR* d = ::opendir((meta + "/graphs/active").c_str());
  if (d == nullptr) {
    return "GlusterFS mount " + mount_point + ": its client's settings cannot be read";
  }
  bool md_cache = false;
  bool write_behind = false;
  while (struct dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    md_cache = md_cache || name.ends_with("-md-cache");
    write_behind = write_behind || name.ends_with("-write-behind");
  }
  ::closedir(d);
  if (md_cache) wrong.emplace_back("performance.stat-prefetch is on");
  if (write_behind) wrong.emplace_back("performance.write-behind is on");
  std::string cmdline;
  if (!ReadWhole(meta + "/cmdline", &cmdline)) {
    wrong.emplace_back("its mount options cannot be read");
  } else {
    for (const char* option : kTimeouts) {
      if (!HasZero(cmdline, option)) {
        wrong.emplace_back("mounted without " + std::string(option) + "=0");
      }
    }
  }
  if (wrong.empty()) return {};
  std::string why = "GlusterFS mount " + mount_point + ": ";
  for (size_t i = 0; i < wrong.size(); ++i) why += (i ? ", " : "") + wrong[i];
  return why;
}

}  // namespace

std::string SharedVolumeHazard(const std::string& host_dir) {
  struct statfs fs;
  int r;
  do {
    r = ::statfs(host_dir.c_str(), &fs);
  } while (r != 0 && errno == EINTR);
  if (r != 0 || fs.f_type != kFuseMagic) return {};
  struct stat st;
  do {
    r = ::stat(host_dir.c_str(), &st);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return {};
  std::string mount_point, fs_type;
  if (!MountOf(st.st_dev, &mount_point, &fs_type) || fs_type != "fuse.glusterfs") return {};
  return GlusterHazard(mount_point);
}

}  // namespace kesto

#include "platform/posix_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/dos_path.h"
#include "platform/host_names.h"
#include "platform/posix_child.h"
#include "platform/posix_error.h"
#include "platform/posix_file.h"
#include "platform/shared_volume.h"
#include "platform/ascii.h"

extern char** environ;

namespace kesto {

namespace {

bool HasExtension(const std::string& name, const char* ext) {
  size_t n = 4;  // ".EXE" / ".COM"
  if (name.size() <= n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (AsciiUpper(name[name.size() - n + i]) != ext[i]) return false;
  }
  return true;
}

class PosixEnv : public Env {
 public:
  explicit PosixEnv(PosixEnvOptions options)
      : vars_(std::move(options.vars)),
        paths_(vars_, options.start_dir.empty() ? ProcessWorkingDirectory()
                                                : options.start_dir) {}

  Status OpenFile(const std::string& dos_path, OpenMode mode,
                  std::unique_ptr<File>* out) override {
    out->reset();
    DosLocation loc;
    if (!paths_.Parse(dos_path, &loc)) return Status::Error(kDosPathNotFound);
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // no wait on a FIFO; refused below
    // The work directory holds what callers send: a link there is never opened, not even to
    // create the file it names.
    const bool own = IsRelativeDosPath(dos_path);
    if (own) flags |= O_NOFOLLOW;
    switch (mode) {
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kReadWrite:
        flags |= O_RDWR;
        break;
      case OpenMode::kCreate:
        flags |= O_RDWR | O_TRUNC;
        break;
      case OpenMode::kOpenOrCreate:
        flags |= O_RDWR;
        break;
    }
    // The name as written first: an exact name wins the case match anyway, so the directory
    // is searched only when that open finds nothing. A file to be created is made only after
    // the search, so that it never stands beside one that differs only in letter case.
    std::string path;
    const bool joined = paths_.Join(loc, &path);
    int fd = joined ? OpenRetrying(path, flags) : -1;
    const int exact_errno = errno;
    if (fd < 0 && (!joined || exact_errno == ENOENT || exact_errno == ENOTDIR)) {
      std::string root;
      paths_.Root(loc, &root);
      path = MatchHostNames(root, loc.names, /*exact_missing=*/joined && exact_errno == ENOENT);
      const bool create = mode == OpenMode::kCreate || mode == OpenMode::kOpenOrCreate;
      fd = OpenRetrying(path, create ? flags | O_CREAT : flags);
    }
    if (fd < 0 && own && errno == ELOOP) return Status::Error(kDosAccessDenied);
    if (fd < 0) return Status::Error(MissingAware(errno, path));
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      // The status of a file just opened: the error itself says best what went wrong.
      const int err = errno;
      ::close(fd);
      return Status::Error(DosErrorFromErrno(err, kDosReadError));
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return Status::Error(kDosAccessDenied);
    }
    // O_NONBLOCK stays: on a regular file it changes nothing.
    *out = NewPosixFile(fd, mode != OpenMode::kRead, static_cast<int64_t>(st.st_size));
    return Status::Ok();
  }

  // A directory tree deeper than this is left where it is: each level holds a descriptor.
  static constexpr int kMaxTreeDepth = 256;

  // Removes entry name of directory dir without following a link: unlinked when it is not a
  // directory, else emptied (the same way) and removed. 0 or the errno of the first failure.
  static int RemoveEntryAt(int dir, const char* name, int depth) {
    if (::unlinkat(dir, name, 0) == 0) return 0;
    if (errno != EISDIR && errno != EPERM) return errno;
    if (depth >= kMaxTreeDepth) return ENAMETOOLONG;
    int fd;
    do {
      fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ENOTDIR || errno == ELOOP ? EPERM : errno;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
      const int err = errno;
      ::close(fd);
      return err;
    }
    // The names first: removing while reading may skip entries.
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.emplace_back(e->d_name);
      }
    }
    int err = 0;
    for (const std::string& n : names) {
      const int e = RemoveEntryAt(::dirfd(d), n.c_str(), depth + 1);
      if (err == 0) err = e;
    }
    ::closedir(d);
    if (err != 0) return err;
    return ::unlinkat(dir, name, AT_REMOVEDIR) == 0 ? 0 : errno;
  }

  static int OpenRetrying(const std::string& path, int flags) {
    int fd;
    do {
      fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
  }

  Status DeleteFile(const std::string& dos_path) override {
    std::string path;
    if (!Resolve(dos_path, &path)) return Status::Error(kDosPathNotFound);
    // The entry itself decides: a link to a directory is a link, and goes.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return Status::Error(kDosAccessDenied);
    }
    if (::unlink(path.c_str()) != 0) return Status::Error(MissingAware(errno, path));
    return Status::Ok();
  }

  Status RemoveTree(const std::string& dos_path) override {
    DosLocation loc;
    if (!paths_.Parse(dos_path, &loc)) return Status::Error(kDosPathNotFound);
    if (loc.names.empty()) return Status::Error(kDosAccessDenied);  // never a drive's root
    std::string path;
    if (!Resolve(dos_path, &path)) return Status::Error(kDosPathNotFound);
    size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0              ? "/"
                                                         : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return Status::Error(MissingAware(errno, path));
    const int err = RemoveEntryAt(dir, name.c_str(), 0);
    ::close(dir);
    if (err != 0) return Status::Error(MissingAware(err, path));
    return Status::Ok();
  }

  Status CreateWholeFile(const std::string& dos_path, std::string_view bytes,
                         bool* made) override {
    *made = false;
    std::string path;
    if (!Resolve(dos_path, &path)) return Status::Error(kDosPathNotFound);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // A name of this process's own beside the place, so that nodes making the file at once
    // never write into each other's.
    std::string temp = (slash == std::string::npos ? std::string() : dir) + ".kesto-new-XXXXXX";
    int fd;
    do {
      fd = ::mkostemp(temp.data(), O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Status::Error(MissingAware(errno, path));
    int err = WriteAllAndSync(fd, bytes);
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    // In place only when no file stands there: a link never replaces one.
    if (err == 0) {
      if (::link(temp.c_str(), path.c_str()) == 0) {
        *made = true;
      } else if (errno != EEXIST) {
        err = errno;
      }
    }
    ::unlink(temp.c_str());
    if (err != 0) return Status::Error(DosErrorFromErrno(err, kDosWriteError));
    return Status::Ok();
  }

  std::string AppendHazard(const std::string& dos_dir) override {
    std::string path;
    if (!Resolve(dos_dir, &path)) return {};
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    // Once for each file system: a board's areas share a few.
    auto known = hazards_.find(st.st_dev);
    if (known == hazards_.end()) known = hazards_.emplace(st.st_dev, SharedVolumeHazard(path)).first;
    return known->second;
  }

  // 0, or the errno of the failed write or sync.
  static int WriteAllAndSync(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : EIO;
      done += static_cast<size_t>(w);
    }
    while (::fsync(fd) != 0) {
      if (errno != EINTR) return errno;
    }
    return 0;
  }

  Status MakeDir(const std::string& dos_path) override {
    std::string path;
    if (!Resolve(dos_path, &path)) return Status::Error(kDosPathNotFound);
    if (::mkdir(path.c_str(), 0777) != 0) {
      int err = errno;
      return Status::Error(err == ENOENT ? uint16_t{kDosPathNotFound}
                                         : DosErrorFromErrno(err, kDosAccessDenied));
    }
    return Status::Ok();
  }

  Status RemoveDir(const std::string& dos_path) override {
    std::string path;
    if (!Resolve(dos_path, &path)) return Status::Error(kDosPathNotFound);
    if (::rmdir(path.c_str()) != 0) {
      int err = errno;
      return Status::Error(err == ENOENT ? uint16_t{kDosPathNotFound}
                                         : DosErrorFromErrno(err, kDosAccessDenied));
    }
    return Status::Ok();
  }

  Status ChangeDir(const std::string& dos_path) override {
    DosLocation loc;
    if (!paths_.Parse(dos_path, &loc)) return Status::Error(kDosPathNotFound);
    std::string root;
    paths_.Root(loc, &root);
    if (!IsHostDirectory(MatchHostNames(root, loc.names))) {
      return Status::Error(kDosPathNotFound);
    }
    paths_.SetCurrent(loc);
    return Status::Ok();
  }

  Status FindFile(const std::string& dos_path, uint64_t* size) override {
    *size = 0;
    std::string path;
    if (!Resolve(dos_path, &path)) return Status::Error(kDosPathNotFound);
    struct stat st;
    // As the open: in the work directory a link is not an ordinary file.
    const int r = IsRelativeDosPath(dos_path) ? ::lstat(path.c_str(), &st)
                                              : ::stat(path.c_str(), &st);
    if (r != 0) return Status::Error(MissingAware(errno, path));
    if (!S_ISREG(st.st_mode)) return Status::Error(kDosFileNotFound);
    *size = static_cast<uint64_t>(st.st_size);
    return Status::Ok();
  }

  Status StampFile(const std::string& dos_path, FileStamp* stamp) override {
    *stamp = FileStamp();
    std::string path;
    if (!Resolve(dos_path, &path)) return Status::Error(kDosPathNotFound);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return Status::Error(MissingAware(errno, path));
    *stamp = StampOf(st);
    return Status::Ok();
  }

  Status ListDir(const std::string& dos_dir, std::vector<DirEntry>* entries) override {
    entries->clear();
    std::string path;
    if (!Resolve(dos_dir, &path)) return Status::Error(kDosPathNotFound);
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return Status::Error(MissingAware(errno, path));
    for (;;) {
      errno = 0;
      struct dirent* e = ::readdir(dir);
      if (e == nullptr) break;
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      entries->push_back(DirEntry{std::move(name), StampOf(st)});
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) return Status::Error(DosErrorFromErrno(err, kDosReadError));
    return Status::Ok();
  }

  bool ProgramExists(const std::string& dos_path) override {
    std::string program;
    return FindProgram(dos_path, &program).ok();
  }

  std::string HostPath(const std::string& dos_path) override {
    std::string path;
    if (!Resolve(dos_path, &path)) return dos_path;
    return path;
  }

  bool GetVar(const std::string& name, std::string* value) override {
    auto it = vars_.find(name);
    if (it == vars_.end()) return false;
    *value = it->second;
    return true;
  }

  int64_t FreeBytes() override {
    std::string dir = CurrentHostDir();
    struct statvfs vfs;
    int r;
    do {
      r = ::statvfs(dir.c_str(), &vfs);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return -1;
    unsigned __int128 bytes =
        static_cast<unsigned __int128>(vfs.f_bavail) * static_cast<unsigned __int128>(vfs.f_frsize);
    if (bytes > static_cast<unsigned __int128>(INT64_MAX)) return INT64_MAX;
    return static_cast<int64_t>(bytes);
  }

  LocalTime Now() override {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    time_t secs = ts.tv_sec;
    ::localtime_r(&secs, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.weekday = tm.tm_wday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as :59
    t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    return t;
  }

  Status RunChild(const std::string& dos_program, const std::string& tail,
                  uint16_t* exit_status) override {
    *exit_status = 0;
    std::string program;
    Status found = FindProgram(dos_program, &program);
    if (!found.ok()) return found;
    return RunHostChild(program, SplitCommandTail(tail), vars_, CurrentHostDir(), exit_status);
  }

 private:
  // The host path of a DOS path with every existing name matched; false for a drive
  // without a root.
  static FileStamp StampOf(const struct stat& st) {
    FileStamp f;
    f.regular = S_ISREG(st.st_mode);
    f.device = static_cast<uint64_t>(st.st_dev);
    f.inode = static_cast<uint64_t>(st.st_ino);
    f.size = static_cast<uint64_t>(st.st_size);
    f.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    f.changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return f;
  }

  bool Resolve(const std::string& dos_path, std::string* host_path) const {
    DosLocation loc;
    if (!paths_.Parse(dos_path, &loc)) return false;
    std::string root;
    paths_.Root(loc, &root);
    *host_path = MatchHostNames(root, loc.names);
    return true;
  }

  std::string CurrentHostDir() const {
    std::string root;
    paths_.Root(paths_.current(), &root);
    return MatchHostNames(root, paths_.current().names);
  }

  // ENOENT is 3 when the directory the name should be in is missing, 2 otherwise.
  static uint16_t MissingAware(int err, const std::string& host_path) {
    if (err == ENOENT) {
      size_t slash = host_path.rfind('/');
      std::string dir = slash == std::string::npos ? "."
                        : slash == 0              ? "/"
                                                  : host_path.substr(0, slash);
      return IsHostDirectory(dir) ? kDosFileNotFound : kDosPathNotFound;
    }
    return DosErrorFromErrno(err, kDosAccessDenied);
  }

  // The program file for a DOS program name: a regular executable file of that name in any
  // letter case, or of that name without its .EXE or .COM. 2 when there is none, 5 when only
  // files that may not be executed match.
  Status FindProgram(const std::string& dos_path, std::string* host_path) const {
    DosLocation loc;
    if (!paths_.Parse(dos_path, &loc) || loc.names.empty()) {
      return Status::Error(kDosFileNotFound);
    }
    std::string name = loc.names.back();
    loc.names.pop_back();
    std::string root;
    paths_.Root(loc, &root);
    std::string dir = MatchHostNames(root, loc.names);
    std::vector<std::string> candidates = CaseMatches(dir, name);
    if (HasExtension(name, ".EXE") || HasExtension(name, ".COM")) {
      for (std::string& c : CaseMatches(dir, name.substr(0, name.size() - 4))) {
        candidates.push_back(std::move(c));
      }
    }
    bool refused = false;
    for (const std::string& c : candidates) {
      std::string path = JoinHostPath(dir, c);
      struct stat st;
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (::access(path.c_str(), X_OK) == 0) {
        *host_path = std::move(path);
        return Status::Ok();
      }
      refused = true;
    }
    return Status::Error(refused ? kDosAccessDenied : kDosFileNotFound);
  }

  std::map<std::string, std::string> vars_;
  DosPathMap paths_;
  std::map<dev_t, std::string> hazards_;  // AppendHazard's answer for each file system
};

}  // namespace

std::unique_ptr<Env> NewPosixEnv(PosixEnvOptions options) {
  return std::make_unique<PosixEnv>(std::move(options));
}

std::map<std::string, std::string> ProcessEnvironment() {
  std::map<std::string, std::string> vars;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    vars.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return vars;
}

std::string ProcessWorkingDirectory() {
  std::vector<char> buf(256);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
}

}  // namespace kesto

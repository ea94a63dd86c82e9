// Every operating-system service the door uses, reached by DOS path (see the README's host
// section). One POSIX implementation; tests wrap it to script the clock or fail the Nth call.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/status.h"

namespace kesto {

enum class OpenMode {
  kRead,       // an existing file, read only
  kReadWrite,  // an existing file, read and write (deny-none sharing: nothing is locked)
  kCreate,     // create, or truncate an existing file; read and write
  kOpenOrCreate,  // an existing file as it is, or a new empty one; read and write
};

struct LocalTime {
  int year = 1980;   // full year
  int month = 1;     // 1..12
  int day = 1;       // 1..31
  int weekday = 0;   // 0 = Sunday .. 6 = Saturday
  int hour = 0;      // 0..23
  int minute = 0;    // 0..59
  int second = 0;    // 0..59
  int hundredths = 0;  // 0..99
};

// What tells one file from another and a changed file from the same one: its identity and
// its last change. A file replaced by another, or written to, has another stamp.
struct FileStamp {
  bool regular = false;  // a regular file (links are not followed)
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// One entry of a directory: its name as the host spells it, and its stamp.
struct DirEntry {
  std::string name;
  FileStamp stamp;
};

class Env {
 public:
  virtual ~Env() = default;

  // Files and directories, by DOS path relative to the DOS current directory.
  //
  // A relative path (IsRelativeDosPath) names an entry of the work directory, which holds
  // what callers send: OpenFile and FindFile never follow a symbolic link there. A link in
  // its place is refused (access denied) and nothing is created or truncated through it.
  // Paths with a root (the board's files) are opened as the sysop laid them out, links and
  // all.
  virtual Status OpenFile(const std::string& dos_path, OpenMode mode,
                          std::unique_ptr<File>* out) = 0;
  // Removes a file; a symbolic link is removed itself, never what it points at. A directory
  // is refused (access denied).
  virtual Status DeleteFile(const std::string& dos_path) = 0;
  virtual Status MakeDir(const std::string& dos_path) = 0;
  virtual Status RemoveDir(const std::string& dos_path) = 0;
  // Removes whatever the entry dos_path names: a file or link is removed itself, a directory
  // with everything it holds. No link is followed on the way, so nothing outside it goes.
  virtual Status RemoveTree(const std::string& /*dos_path*/) {
    return Status::Error(kDosAccessDenied);
  }
  virtual Status ChangeDir(const std::string& dos_path) = 0;
  // A directory search for one ordinary file (directories and volume labels do not count).
  virtual Status FindFile(const std::string& dos_path, uint64_t* size) = 0;
  // True when dos_path names a program the door can run (HOST rule: a regular, executable
  // file of that name in any letter case, or of that name without .EXE/.COM).
  virtual bool ProgramExists(const std::string& dos_path) = 0;
  // The host path a DOS path maps to now (for messages and for children's arguments).
  virtual std::string HostPath(const std::string& dos_path) = 0;
  // The stamp of the entry dos_path names (a link's own, not its target's).
  virtual Status StampFile(const std::string& /*dos_path*/, FileStamp* stamp) {
    *stamp = FileStamp();
    return Status::Error(kDosFileNotFound);
  }
  // Every entry of a directory but "." and "..".
  virtual Status ListDir(const std::string& /*dos_dir*/, std::vector<DirEntry>* entries) {
    entries->clear();
    return Status::Error(kDosPathNotFound);
  }
  // Makes the file dos_path with bytes as its whole contents: written beside its place and
  // moved in, so that a failure leaves no file there, never part of one. When a file of that
  // name is there already (another node made it first), it is kept and *made is false.
  virtual Status CreateWholeFile(const std::string& dos_path, std::string_view bytes,
                                 bool* made) = 0;
  // Why a file of directory dos_dir may be appended to at a stale end: the directory lies on
  // a shared volume whose client here caches sizes or holds writes back, so the end a node
  // measures under a lock need not be the end on the server. Empty when nothing says so
  // (a local disk, or a volume set up for a board shared between machines).
  virtual std::string AppendHazard(const std::string& /*dos_dir*/) { return {}; }

  // Environment variables; false when not set.
  virtual bool GetVar(const std::string& name, std::string* value) = 0;

  // Free space of the current drive in bytes; -1 when the drive cannot be read.
  virtual int64_t FreeBytes() = 0;

  // The host's local time.
  virtual LocalTime Now() = 0;
  // Lets time pass inside a polling loop (the hang-up countdown, the wait for the carrier to
  // drop), so the loop does not hold a core. Tests replace it to move their clock instead.
  virtual void Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  // Starts a child from a DOS program path with a command tail and waits for it. The child
  // gets the door's environment, the DOS current directory and the caller's line as its
  // standard input and output. Returns the DOS start error (2, 5 or 8) when it could not be
  // started; otherwise *exit_status is the 16-bit status: exit code in the low byte, non-zero
  // high byte when a signal ended it.
  virtual Status RunChild(const std::string& dos_program, const std::string& tail,
                          uint16_t* exit_status) = 0;
};

// Forwards every call to another Env; tests derive from it to change one service.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : target_(target) {}
  Env* target() const { return target_; }

  Status OpenFile(const std::string& p, OpenMode m, std::unique_ptr<File>* out) override {
    return target_->OpenFile(p, m, out);
  }
  Status DeleteFile(const std::string& p) override { return target_->DeleteFile(p); }
  Status MakeDir(const std::string& p) override { return target_->MakeDir(p); }
  Status RemoveDir(const std::string& p) override { return target_->RemoveDir(p); }
  Status RemoveTree(const std::string& p) override { return target_->RemoveTree(p); }
  Status ChangeDir(const std::string& p) override { return target_->ChangeDir(p); }
  Status FindFile(const std::string& p, uint64_t* size) override {
    return target_->FindFile(p, size);
  }
  bool ProgramExists(const std::string& p) override { return target_->ProgramExists(p); }
  std::string HostPath(const std::string& p) override { return target_->HostPath(p); }
  Status StampFile(const std::string& p, FileStamp* stamp) override {
    return target_->StampFile(p, stamp);
  }
  Status ListDir(const std::string& p, std::vector<DirEntry>* entries) override {
    return target_->ListDir(p, entries);
  }
  Status CreateWholeFile(const std::string& p, std::string_view bytes, bool* made) override {
    return target_->CreateWholeFile(p, bytes, made);
  }
  std::string AppendHazard(const std::string& p) override { return target_->AppendHazard(p); }
  bool GetVar(const std::string& n, std::string* v) override { return target_->GetVar(n, v); }
  int64_t FreeBytes() override { return target_->FreeBytes(); }
  LocalTime Now() override { return target_->Now(); }
  void Pause(int milliseconds) override { target_->Pause(milliseconds); }
  Status RunChild(const std::string& prog, const std::string& tail, uint16_t* st) override {
    return target_->RunChild(prog, tail, st);
  }

 private:
  Env* target_;
};

}  // namespace kesto

// A host held in memory: files by DOS path, names compared in any letter case as on the host.
// Reads of a file can be made to fail; the child runner is a test hook. Directories and the
// clock are inert; environment variables are what the test sets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "support/child_runner.h"

namespace kesto {

class MemoryEnv : public Env {
 public:
  // One file's bytes and its injected read failures, shared by every handle opened on it
  // (a handle keeps them after the file is deleted, as an open host file does).
  struct Stored {
    std::string bytes;
    uint64_t fail_from = UINT64_MAX;  // reads starting at or beyond this offset fail
    int failures_left = -1;           // how many such reads fail; -1: all of them
    uint64_t furthest_read = 0;       // the largest offset a read was asked for at
  };


  void Put(const std::string& dos_path, const std::string& bytes);
  bool Has(const std::string& dos_path) const;
  // The file's bytes; empty when there is no such file.
  std::string Get(const std::string& dos_path) const;
  // The bytes every open handle of the file sees, for changes made as another node would;
  // an empty file is made when there is none.
  std::string& Shared(const std::string& dos_path);
  // Reads of the file at offset from or beyond fail with kDosReadError, `times` times (-1:
  // always). Handles already open are affected too; a missing file is made empty, so the
  // failure can be set before the file is put.
  void FailReads(const std::string& dos_path, uint64_t from = 0, int times = -1);
  // Every open asked for, in order, as the door spelled the path.
  const std::vector<std::string>& opened() const { return opened_; }
  // Every file held, by upper-case DOS path.
  std::vector<std::string> Paths() const;
  // The largest offset a read of the file was asked for at (0 when there is no such file).
  uint64_t FurthestRead(const std::string& dos_path) const;
  void SetVar(const std::string& name, const std::string& value) { vars_[name] = value; }
  // Without a runner every start fails with kDosFileNotFound.
  void SetChildRunner(ChildRunner runner) { runner_ = std::move(runner); }

  // A handle opened with OpenMode::kRead refuses writes with kDosAccessDenied.
  Status OpenFile(const std::string& dos_path, OpenMode mode, std::unique_ptr<File>* out) override;
  Status DeleteFile(const std::string& dos_path) override;
  // Kept when the file is there already, as on the host.
  Status CreateWholeFile(const std::string& dos_path, std::string_view bytes,
                         bool* made) override {
    *made = !Has(dos_path);
    if (*made) Put(dos_path, std::string(bytes));
    return Status::Ok();
  }
  Status MakeDir(const std::string&) override { return Status::Ok(); }
  Status RemoveDir(const std::string&) override { return Status::Ok(); }
  // The file of that path and every file below it.
  Status RemoveTree(const std::string& dos_path) override;
  Status ChangeDir(const std::string&) override { return Status::Ok(); }
  Status FindFile(const std::string& dos_path, uint64_t* size) override;
  // A program exists when a file of that path is held.
  bool ProgramExists(const std::string& dos_path) override { return Has(dos_path); }
  std::string HostPath(const std::string& dos_path) override { return dos_path; }
  bool GetVar(const std::string& name, std::string* value) override;
  int64_t FreeBytes() override { return 1 << 30; }
  LocalTime Now() override { return LocalTime(); }
  void Pause(int) override {}
  Status RunChild(const std::string& program, const std::string& tail,
                  uint16_t* exit_status) override;

 private:
  std::shared_ptr<Stored> Find(const std::string& dos_path) const;
  // The file, made empty when there is none.
  Stored& Made(const std::string& dos_path);

  std::map<std::string, std::shared_ptr<Stored>> files_;  // by upper-case DOS path
  std::vector<std::string> opened_;
  std::map<std::string, std::string> vars_;
  ChildRunner runner_;
};

}  // namespace kesto

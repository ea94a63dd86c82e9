// An Env for tests of every part: a settable clock and free space, failures injected into
// the nth file-level call, and a replaceable child runner. Everything not set passes through
// to the wrapped Env.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "support/child_runner.h"

namespace kesto {

// A host Env rooted at root: drive C: is root, the door's environment is vars.
std::unique_ptr<Env> MakeHostEnv(const std::string& root,
                                 std::map<std::string, std::string> vars = {});

class TestEnv : public EnvWrapper {
 public:
  struct ChildCall {
    std::string program;
    std::string tail;
  };

  explicit TestEnv(Env* target);
  explicit TestEnv(std::unique_ptr<Env> target);
  // A host Env rooted at root (MakeHostEnv), owned.
  TestEnv(const std::string& root, std::map<std::string, std::string> vars = {});

  // A set clock stands still but for the door's own pauses, which move it on (so polling loops
  // end in tests without real waiting); the date does not roll over.
  void SetNow(const LocalTime& t) { now_ = t; }
  // Back to the host's clock and real pauses (a test that waits for another process).
  void UseHostClock() { now_.reset(); }
  void SetFreeBytes(int64_t bytes) { free_bytes_ = bytes; }

  // Counts the file-level calls from now on (OpenFile, DeleteFile, MakeDir, RemoveDir,
  // RemoveTree, ChangeDir and every call on a File opened through this Env); only calls whose
  // DOS path contains path_part (ASCII case ignored) count. The nth counted call (1-based)
  // fails with dos_code and does nothing (a failed Close still releases the file). n = 0 only counts.
  void FailNth(int n, uint16_t dos_code, const std::string& path_part = {});
  // Counts without failing, as FailNth(0, ...).
  void CountOperations(const std::string& path_part = {}) { FailNth(0, 0, path_part); }
  // Counted calls since the last FailNth / CountOperations.
  int operations() const { return state_->count; }
  // True once the injected failure has happened.
  bool failed() const { return state_->fired; }
  // The failed call, once it happened: "WriteAt C:\\GT\\KESTO.CTL".
  std::string failed_call() const { return state_->fired_op + " " + state_->fired_path; }

  // One-try locks (File::TryLock) of files whose DOS path contains path_part: the next
  // busy_tries tries find another holder; with refused set every try fails with it, as on a
  // file system without locks. Other tries go to the host.
  void ScriptLocks(const std::string& path_part, int busy_tries, uint16_t refused = 0);
  // Tries of scripted locks since ScriptLocks.
  int lock_tries() const { return state_->lock_tries; }

  // AppendHazard answers reason for directories whose DOS path contains path_part (ASCII
  // case ignored), as for a shared volume whose client caches sizes.
  void ScriptAppendHazard(const std::string& path_part, const std::string& reason) {
    hazard_part_ = path_part;
    hazard_ = reason;
  }

  // Replaces the host's child runner; calls are recorded either way.
  void SetChildRunner(ChildRunner runner) { runner_ = std::move(runner); }
  const std::vector<ChildCall>& child_calls() const { return child_calls_; }

  Status OpenFile(const std::string& p, OpenMode m, std::unique_ptr<File>* out) override;
  Status DeleteFile(const std::string& p) override;
  Status MakeDir(const std::string& p) override;
  Status RemoveDir(const std::string& p) override;
  Status RemoveTree(const std::string& p) override;
  Status ChangeDir(const std::string& p) override;
  // Counted as one call: it fails whole, leaving no file.
  Status CreateWholeFile(const std::string& p, std::string_view bytes, bool* made) override;
  std::string AppendHazard(const std::string& p) override;
  int64_t FreeBytes() override;
  LocalTime Now() override;
  void Pause(int milliseconds) override;
  Status RunChild(const std::string& prog, const std::string& tail, uint16_t* st) override;

  // Shared with the files opened through this Env, which may outlive it.
  struct FaultState {
    int fail_at = 0;
    uint16_t code = 0;
    std::string path_part;  // upper case
    int count = 0;
    bool fired = false;
    // The failed call: its DOS path and the name of the operation ("OpenFile", "WriteAt").
    std::string fired_path;
    std::string fired_op;
    // Counts one call of op on dos_path; true when it is the one to fail.
    bool Hit(const std::string& dos_path, const char* op);
    // ScriptLocks.
    bool lock_scripted = false;
    std::string lock_path_part;  // upper case
    int lock_busy_left = 0;
    uint16_t lock_refused = 0;
    int lock_tries = 0;
    bool ScriptsLock(const std::string& dos_path) const;
  };

 private:
  std::unique_ptr<Env> owned_;
  std::shared_ptr<FaultState> state_ = std::make_shared<FaultState>();
  std::optional<LocalTime> now_;
  std::optional<int64_t> free_bytes_;
  ChildRunner runner_;
  std::vector<ChildCall> child_calls_;
  std::string hazard_part_;
  std::string hazard_;
};

}  // namespace kesto

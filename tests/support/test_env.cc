/*
 * Puts a layer over another Env that lets a test make a chosen operation fail, script lock
 * contention, and replace the clock, free space, append hazard and child programs. File and
 * directory calls first ask FaultState::Hit and reach the target only when it says no. Files
 * opened through the layer are wrapped in FaultFile and share the same FaultState, so FailNth and
 * ScriptLocks also affect files that are already open, and operations on different files count in
 * one sequence.
 */
#include "support/test_env.h"

#include "platform/ascii.h"
#include "platform/posix_env.h"

namespace kesto {

namespace {

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Holds the path as it was passed to OpenFile, not resolved: a file opened as "KESTO.CTL" is not
// matched by a path part that names its directory.
class FaultFile : public File {
 public:
  FaultFile(std::unique_ptr<File> target, std::string dos_path,
            std::shared_ptr<TestEnv::FaultState> state)
      : target_(std::move(target)), path_(std::move(dos_path)), state_(std::move(state)) {}

  Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    // An injected fault returns before the target is touched, with *got already 0, so no bytes are
    // reported as read.
    if (state_->Hit(path_, "ReadAt")) return Status::Error(state_->code);
    return target_->ReadAt(offset, buf, n, got);
  }
  Status WriteAt(uint64_t offset, const void* buf, size_t n) override {
    if (state_->Hit(path_, "WriteAt")) return Status::Error(state_->code);
    return target_->WriteAt(offset, buf, n);
  }
  Status Size(uint64_t* size) override {
    if (state_->Hit(path_, "Size")) return Status::Error(state_->code);
    return target_->Size(size);
  }
  Status Truncate(uint64_t size) override {
    if (state_->Hit(path_, "Truncate")) return Status::Error(state_->code);
    return target_->Truncate(size);
  }
  Status Lock() override {
    if (state_->Hit(path_, "Lock")) return Status::Error(state_->code);
    return target_->Lock();
  }
  Status Unlock() override {
    if (state_->Hit(path_, "Unlock")) return Status::Error(state_->code);
    return target_->Unlock();
  }
  Status TryLock(bool* busy) override {
    *busy = false;
    if (state_->Hit(path_, "TryLock")) return Status::Error(state_->code);
    // Comes after the fault check, so a try that FailNth makes fail is not counted in lock_tries
    // and uses up no busy answer.
    if (state_->ScriptsLock(path_)) {
      ++state_->lock_tries;
      // A refusal wins over the busy count and repeats on every try until ScriptLocks is called
      // again.
      if (state_->lock_refused != 0) return Status::Error(state_->lock_refused);
      if (state_->lock_busy_left > 0) {
        // Busy is reported through *busy with an Ok status, apart from errors. With busy_tries 2
        // and no refusal, tries one and two are busy and the third goes to the target.
        --state_->lock_busy_left;
        *busy = true;
        return Status::Ok();
      }
    }
    return target_->TryLock(busy);
  }
  Status Close() override {
    if (state_->Hit(path_, "Close")) {
      // The target is closed even when the test sees an error, so the underlying file does not
      // stay open behind the fault.
      IgnoreStatus(target_->Close());
      return Status::Error(state_->code);
    }
    return target_->Close();
  }

 private:
  std::unique_ptr<File> target_;
  std::string path_;
  std::shared_ptr<TestEnv::FaultState> state_;
};

}  // namespace

std::unique_ptr<Env> MakeHostEnv(const std::string& root,
                                 std::map<std::string, std::string> vars) {
  PosixEnvOptions options;
  options.vars = std::move(vars);
  options.start_dir = root;
  return NewPosixEnv(std::move(options));
}

bool TestEnv::FaultState::Hit(const std::string& dos_path, const char* op) {
  // An empty path_part matches every path. Other paths return here without being counted.
  if (!path_part.empty() && UpperAscii(dos_path).find(path_part) == std::string::npos) {
    return false;
  }
  ++count;
  // Equality makes the fault strike once: with fail_at 2 the first matching operation passes, the
  // second fails and the third passes again. With fail_at 0 operations are counted but none fails.
  if (fail_at > 0 && count == fail_at) {
    fired = true;
    fired_path = dos_path;
    fired_op = op;
    return true;
  }
  return false;
}

// The target is not owned here and has to outlive this object.
TestEnv::TestEnv(Env* target) : EnvWrapper(target) {}

// The base takes the raw pointer first, since bases are initialised before members; owned_ then
// keeps the target alive.
TestEnv::TestEnv(std::unique_ptr<Env> target)
    : EnvWrapper(target.get()), owned_(std::move(target)) {}

TestEnv::TestEnv(const std::string& root, std::map<std::string, std::string> vars)
    : TestEnv(MakeHostEnv(root, std::move(vars))) {}

bool TestEnv::FaultState::ScriptsLock(const std::string& dos_path) const {
  return lock_scripted && UpperAscii(dos_path).find(lock_path_part) != std::string::npos;
}

void TestEnv::ScriptLocks(const std::string& path_part, int busy_tries, uint16_t refused) {
  state_->lock_scripted = true;
  // Stored in upper case because the match folds only the path it is given.
  state_->lock_path_part = UpperAscii(path_part);
  state_->lock_busy_left = busy_tries;
  state_->lock_refused = refused;
  state_->lock_tries = 0;
}

void TestEnv::FailNth(int n, uint16_t dos_code, const std::string& path_part) {
  // Counting restarts; files opened before this call count too.
  state_->fail_at = n;
  state_->code = dos_code;
  state_->path_part = UpperAscii(path_part);
  state_->count = 0;
  state_->fired = false;
}

Status TestEnv::OpenFile(const std::string& p, OpenMode m, std::unique_ptr<File>* out) {
  out->reset();
  if (state_->Hit(p, "OpenFile")) return Status::Error(state_->code);
  std::unique_ptr<File> f;
  Status s = EnvWrapper::OpenFile(p, m, &f);
  // The wrapper gets the shared state, so later operations continue the count in which this open
  // was already one. On failure *out stays null.
  if (s.ok()) *out = std::make_unique<FaultFile>(std::move(f), p, state_);
  return s;
}

Status TestEnv::DeleteFile(const std::string& p) {
  if (state_->Hit(p, "DeleteFile")) return Status::Error(state_->code);
  return EnvWrapper::DeleteFile(p);
}

Status TestEnv::CreateWholeFile(const std::string& p, std::string_view bytes, bool* made) {
  *made = false;
  if (state_->Hit(p, "CreateWholeFile")) return Status::Error(state_->code);
  return EnvWrapper::CreateWholeFile(p, bytes, made);
}

std::string TestEnv::AppendHazard(const std::string& p) {
  // An empty hazard_ means none is scripted. Both sides are folded to upper case here, so the part
  // may be given in any case.
  if (!hazard_.empty()) {
    std::string upper = p, part = hazard_part_;
    for (char& c : upper) c = AsciiUpper(c);
    for (char& c : part) c = AsciiUpper(c);
    if (upper.find(part) != std::string::npos) return hazard_;
  }
  return EnvWrapper::AppendHazard(p);
}

Status TestEnv::MakeDir(const std::string& p) {
  if (state_->Hit(p, "MakeDir")) return Status::Error(state_->code);
  return EnvWrapper::MakeDir(p);
}

Status TestEnv::RemoveDir(const std::string& p) {
  if (state_->Hit(p, "RemoveDir")) return Status::Error(state_->code);
  return EnvWrapper::RemoveDir(p);
}

Status TestEnv::RemoveTree(const std::string& p) {
  if (state_->Hit(p, "RemoveTree")) return Status::Error(state_->code);
  return EnvWrapper::RemoveTree(p);
}

Status TestEnv::ChangeDir(const std::string& p) {
  if (state_->Hit(p, "ChangeDir")) return Status::Error(state_->code);
  return EnvWrapper::ChangeDir(p);
}

// A scripted value of 0 still counts as set and reports a full disk.
int64_t TestEnv::FreeBytes() { return free_bytes_ ? *free_bytes_ : EnvWrapper::FreeBytes(); }

LocalTime TestEnv::Now() { return now_ ? *now_ : EnvWrapper::Now(); }

void TestEnv::Pause(int milliseconds) {
  // With a scripted clock nothing sleeps: the pause only moves the clock on, so waits with a time
  // limit run out at once in real time.
  if (!now_) return EnvWrapper::Pause(milliseconds);
  LocalTime& t = *now_;
  // Counts in hundredths of a second since midnight, rounding the pause up so that even 1 ms
  // advances the clock. From 23:59:59.95 a pause of 100 ms gives 8639995 + 10, which wraps to 5,
  // or 00:00:00.05.
  long cs = ((t.hour * 60L + t.minute) * 60 + t.second) * 100 + t.hundredths + (milliseconds + 9) / 10;
  cs %= 24L * 3600 * 100;
  t.hundredths = static_cast<int>(cs % 100);
  t.second = static_cast<int>(cs / 100 % 60);
  t.minute = static_cast<int>(cs / 6000 % 60);
  t.hour = static_cast<int>(cs / 360000);
}

Status TestEnv::RunChild(const std::string& prog, const std::string& tail, uint16_t* st) {
  // Recorded before the run, so calls that fail are listed too. A runner_ set by the test takes
  // the place of the real program.
  child_calls_.push_back({prog, tail});
  if (runner_) return runner_(prog, tail, st);
  return EnvWrapper::RunChild(prog, tail, st);
}

}  // namespace kesto

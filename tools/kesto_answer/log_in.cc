#include "kesto_answer/log_in.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace kesto {

namespace {

enum class Got { kLine, kTimeUp, kHungUp };

using Clock = std::chrono::steady_clock;

class Prompt {
 public:
  Prompt(CallerLine& line, Clock::time_point deadline) : line_(line) { SetDeadline(deadline); }

  // Every write of the dialog ends by the deadline plus the allowance, and one the caller
  // takes nothing of for the allowance ends sooner.
  void SetDeadline(Clock::time_point deadline) {
    deadline_ = deadline;
    line_.BoundWrites(deadline + std::chrono::seconds(kLogInWriteAllowanceSeconds),
                      kLogInWriteAllowanceSeconds * 1000);
  }
  // The service's own pause: it does not count against the caller's time.
  void Pause(int ms) {
    if (ms <= 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    SetDeadline(deadline_ + std::chrono::milliseconds(ms));
  }
  bool TimeIsUp() const { return Clock::now() >= deadline_; }
  bool CallerStoppedReading() const { return line_.stopped_reading(); }

  bool Say(const std::string& text) { return line_.Write(text.data(), text.size()); }

  // One line up to CR or LF (an LF or NUL right after a CR is dropped with it); backspace and
  // DEL take back a character; other control bytes are ignored.
  Got ReadLine(bool echo, size_t max, std::string* out) {
    out->clear();
    for (;;) {
      unsigned char c;
      if (!Next(&c, &got_)) return got_;
      // after_cr_ outlives the call: when CR ends the name, its LF arrives during the password's
      // ReadLine and would otherwise count as an empty password.
      if (after_cr_ && (c == '\n' || c == '\0')) {
        after_cr_ = false;
        continue;
      }
      after_cr_ = c == '\r';
      if (c == '\r' || c == '\n') {
        if (!Say("\r\n")) return Got::kHungUp;
        return Got::kLine;
      }
      if (c == 8 || c == 127) {
        if (!out->empty()) {
          out->pop_back();
          if (echo && !Say("\b \b")) return Got::kHungUp;
        }
        continue;
      }
      // Characters beyond max are dropped without an echo while reading goes on to the line's end,
      // so the rest of an overlong name does not spill into the password.
      if (c < 0x20 || out->size() >= max) continue;
      out->push_back(static_cast<char>(c));
      if (echo && !line_.Write(&c, 1)) return Got::kHungUp;
    }
  }

 private:
  bool Next(unsigned char* c, Got* why) {
    if (pos_ < len_) {
      *c = buf_[pos_++];
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) {
      *why = Got::kTimeUp;
      return false;
    }
    const long n = line_.Read(buf_, sizeof buf_, static_cast<int>(left.count()));
    if (n < 0) {
      *why = Got::kHungUp;
      return false;
    }
    if (n == 0) {
      *why = Got::kTimeUp;
      return false;
    }
    len_ = static_cast<size_t>(n);
    pos_ = 0;
    *c = buf_[pos_++];
    return true;
  }

  CallerLine& line_;
  Clock::time_point deadline_;
  unsigned char buf_[256];
  size_t len_ = 0;
  size_t pos_ = 0;
  bool after_cr_ = false;
  Got got_ = Got::kLine;
};

LogInResult Ended(Got got, Prompt* prompt) {
  // A write that failed after the time was up is the time, unless the caller stopped reading.
  if (got == Got::kTimeUp || (prompt->TimeIsUp() && !prompt->CallerStoppedReading())) {
    prompt->Say("\r\nTime is up. Goodbye.\r\n");
    return LogInResult::kTimeUp;
  }
  return LogInResult::kHungUp;
}

}  // namespace

LogInResult RunLogIn(CallerLine& line, const LogInLimits& limits, const LogInCheck& check,
                     std::string* name) {
  Prompt prompt(line, Clock::now() + std::chrono::seconds(limits.seconds));
  std::string typed, password;
  for (int attempt = 1; attempt <= kLogInTries; ++attempt) {
    if (!prompt.Say("\r\nName: ")) return Ended(Got::kHungUp, &prompt);
    Got got = prompt.ReadLine(true, kMaxTypedName, &typed);
    if (got != Got::kLine) return Ended(got, &prompt);
    if (!prompt.Say("Password: ")) return Ended(Got::kHungUp, &prompt);
    got = prompt.ReadLine(false, kMaxTypedPassword, &password);
    if (got != Got::kLine) {
      std::memset(password.data(), 0, password.size());
      return Ended(got, &prompt);
    }
    const LogInVerdict verdict = check(typed, password, name);
    std::memset(password.data(), 0, password.size());
    if (verdict == LogInVerdict::kAccepted) return LogInResult::kAccepted;
    if (verdict == LogInVerdict::kLockedOut) return LogInResult::kLockedOut;
    prompt.Pause(limits.wrong_delay_ms);
    if (!prompt.Say("Wrong name or password.\r\n")) return Ended(Got::kHungUp, &prompt);
  }
  prompt.Say("Too many tries. Goodbye.\r\n");
  return LogInResult::kRefused;
}

}  // namespace kesto

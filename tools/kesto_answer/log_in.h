// The log-in dialog on a telnet or raw TCP line: name and password, three tries, one time
// limit for the whole dialog. The name is echoed, the password never; neither is logged.
// Each wrong password costs a delay before the next prompt (not counted in the time limit,
// which is the caller's), and every write is bounded: a caller who does not read is gone by
// the time limit plus kLogInWriteAllowanceSeconds.
#pragma once

#include <functional>
#include <string>

#include "caller_line/caller_line.h"

namespace kesto {

constexpr int kLogInTries = 3;
constexpr int kWrongPasswordDelayMs = 2000;
// What the last texts of a log-in (its end) may take beyond the time limit, and how long any
// write of the log-in may wait for a caller who takes no byte.
constexpr int kLogInWriteAllowanceSeconds = 5;
// The longest password (and name) taken; what is typed beyond is dropped.
constexpr size_t kMaxTypedPassword = 128;
constexpr size_t kMaxTypedName = 40;

enum class LogInResult { kAccepted, kRefused, kTimeUp, kHungUp, kLockedOut };

// What the check says of one name and password.
enum class LogInVerdict {
  kAccepted,
  kWrong,
  kLockedOut,  // wrong, and the caller's address is refused from now on: the dialog ends
};

// check(name, password, &spelling): the verdict, with the name as the board spells it.
using LogInCheck = std::function<LogInVerdict(const std::string& name, const std::string& password,
                                              std::string* spelling)>;

struct LogInLimits {
  int seconds = 60;                              // the whole dialog
  int wrong_delay_ms = kWrongPasswordDelayMs;    // after each wrong password
};

// Runs the dialog; *name is the accepted caller's name.
LogInResult RunLogIn(CallerLine& line, const LogInLimits& limits, const LogInCheck& check,
                     std::string* name);

}  // namespace kesto

// The log-in dialog on a telnet or raw TCP line: name and password, three tries, one time
// limit for the whole dialog. The name is echoed, the password never; neither is logged.
#pragma once

#include <functional>
#include <string>

#include "caller_line/caller_line.h"

namespace kesto {

constexpr int kLogInTries = 3;

enum class LogInResult { kAccepted, kRefused, kTimeUp, kHungUp };

// check(name, password, &spelling): true when the pair may log in, with the name as the
// board spells it.
using LogInCheck =
    std::function<bool(const std::string& name, const std::string& password, std::string* spelling)>;

// Runs the dialog; *name is the accepted caller's name.
LogInResult RunLogIn(CallerLine& line, int seconds, const LogInCheck& check, std::string* name);

}  // namespace kesto

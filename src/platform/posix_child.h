// Starting one child program and waiting for it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/status.h"

namespace kesto {

// Runs host_program with argv[0] = host_program and then args, exactly vars as its
// environment, cwd as its working directory, and the door's standard input, output and error;
// no other descriptor reaches it. Waits for it to end. A hang-up or termination signal that
// reaches the door meanwhile is passed on to the child as SIGTERM, and the wait goes on.
//
// A child that cannot be started gives 2 (missing program or directory), 5 (not allowed or
// not a program) or 8 (no memory or process slot). Otherwise *exit_status is the exit code
// in the low byte, or, for a child ended by a signal, the signal number in the high byte and
// 0 in the low byte.
Status RunHostChild(const std::string& host_program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& vars, const std::string& cwd,
                    uint16_t* exit_status);

// A command tail split at blanks (spaces and tabs) into arguments.
std::vector<std::string> SplitCommandTail(const std::string& tail);

}  // namespace kesto

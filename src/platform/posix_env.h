// The door's services on a POSIX host, by DOS path.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/env.h"

namespace kesto {

struct PosixEnvOptions {
  // The door's environment: what GetVar answers and exactly what children get. Also holds
  // the drive mapping (KESTO_DRIVE_X, KESTO_DRIVE).
  std::map<std::string, std::string> vars;
  // The directory the door was started in: drive C:'s root unless KESTO_DRIVE_C is set.
  // Empty means the process's working directory.
  std::string start_dir;
};

// The DOS current directory lives in the Env; the process's working directory never changes.
std::unique_ptr<Env> NewPosixEnv(PosixEnvOptions options);

// For the entry point: the process's environment and working directory.
std::map<std::string, std::string> ProcessEnvironment();
std::string ProcessWorkingDirectory();

}  // namespace kesto

// dsz CON port <p> speed <s> estimate 0 <ps> ha <bo|slow> s<letters> FILE
// dsz CON port <p> speed <s> estimate 0 <ps> ha <bo|slow> r<letters> FILE
//
// The door's protocol driver: sends FILE to the caller, or receives the caller's upload,
// over standard input and output with Debian's lrzsz (see lrzsz_command.cc for the mapping
// of the letters). A send counts only when the receiver took the whole file; a receive
// keeps only plain file names, each replacing an older file of that name in the current
// directory, and counts only when at least one arrived. Exit 0 on success; otherwise
// non-zero, with the reason on standard error. Nothing of the driver's own goes to the
// caller's line.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dsz/dsz_request.h"
#include "dsz/transfer.h"
#include "platform/line_signals.h"
#include "platform/posix_env.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  kesto::DszRequest request;
  std::string error;
  if (!kesto::ParseDszRequest(args, &request, &error)) {
    std::fprintf(stderr, "dsz: %s\n", error.c_str());
    return kesto::kDszCannotStart;
  }
  // A hang-up or termination signal from the door is passed on to lrzsz, which cancels the
  // transfer on the line and ends; the driver then reports the failure.
  kesto::InstallLineSignals();
  kesto::PosixEnvOptions options;
  options.vars = kesto::ProcessEnvironment();
  options.start_dir = kesto::ProcessWorkingDirectory();
  std::unique_ptr<kesto::Env> env = kesto::NewPosixEnv(options);
  std::error_code ec;
  const std::filesystem::path work_dir = std::filesystem::current_path(ec);
  if (ec) {
    std::fprintf(stderr, "dsz: no current directory\n");
    return kesto::kDszCannotStart;
  }
  return kesto::RunTransfer(*env, request, work_dir);
}

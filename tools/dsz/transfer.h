// Carrying out one transfer with lrzsz over the caller's line, judged by the file that went
// or came rather than by lrzsz's exit status alone.
#pragma once

#include <filesystem>

#include "dsz/dsz_request.h"
#include "platform/env.h"

namespace kesto {

// Exit statuses of the driver besides 0 (done) and lrzsz's own non-zero status (passed on).
constexpr int kDszNotDelivered = 1;  // lrzsz ended well, but nothing went or came
constexpr int kDszCannotStart = 2;   // bad tail, missing file, no lrzsz, no temporary folder

// Runs the request with work_dir (the process's current directory) as the work directory.
// env runs lrzsz: its DOS current directory is moved into the private folder the transfer
// uses, so lrzsz starts there with the caller's line as standard input and output.
int RunTransfer(Env& env, const DszRequest& request, const std::filesystem::path& work_dir);

}  // namespace kesto

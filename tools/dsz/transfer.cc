#include "dsz/transfer.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "dsz/line_settle.h"
#include "dsz/lrzsz_command.h"
#include "dsz/relayed_receive.h"
#include "tool_support/place_file.h"
#include "tool_support/plain_file_name.h"
#include "platform/ascii.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

void Complain(const std::string& message) { std::fprintf(stderr, "dsz: %s\n", message.c_str()); }

bool IsExecutableFile(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  return (st.permissions() & exec) != fs::perms::none;
}

// lrzsz's program by name: PATH's absolute entries (split at ":" and ";", as the board's
// PATH may be either), then the usual places.
std::string FindProgram(Env& env, const std::string& name) {
  std::string path;
  env.GetVar("PATH", &path);
  std::vector<std::string> dirs;
  std::string dir;
  for (char c : path + ":") {
    if (c == ':' || c == ';') {
      if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
      dir.clear();
    } else {
      dir += c;
    }
  }
  dirs.insert(dirs.end(), {"/usr/bin", "/bin", "/usr/local/bin"});
  for (const std::string& d : dirs) {
    if (IsExecutableFile(fs::path(d) / name)) return (fs::path(d) / name).string();
  }
  return "";
}

// Runs a Zmodem sz or rz in folder behind the relay run (RunRelayedSend or
// RunRelayedReceive); false, said on standard error, when it cannot be found or started.
template <typename Relay>
bool RunZmodem(Env& env, const LrzszCommand& command, const fs::path& folder, Relay run,
               RelayedResult* result) {
  const std::string program = FindProgram(env, command.program);
  if (program.empty()) {
    Complain("lrzsz's " + command.program + " not found");
    return false;
  }
  *result = run(program, command.args, folder);
  if (result->exit_code < 0) {
    Complain("cannot start " + program);
    return false;
  }
  return true;
}

// Runs lrzsz in folder; returns its exit code, or kDszCannotStart.
int RunLrzsz(Env& env, const LrzszCommand& command, const fs::path& folder) {
  const std::string program = FindProgram(env, command.program);
  if (program.empty()) {
    Complain("lrzsz's " + command.program + " not found");
    return kDszCannotStart;
  }
  if (!env.ChangeDir(folder.string()).ok()) {
    Complain("cannot enter " + folder.string());
    return kDszCannotStart;
  }
  std::string tail;
  for (const std::string& a : command.args) tail += (tail.empty() ? "" : " ") + a;
  uint16_t status = 0;
  const Status started = env.RunChild(program, tail, &status);
  if (!started.ok()) {
    Complain("cannot start " + program);
    return kDszCannotStart;
  }
  if (status == 0) return 0;
  // A signal leaves a zero exit code in the low byte; it is a failure all the same.
  const int code = status & 0xFF;
  return code != 0 ? code : kDszNotDelivered;
}

// The private folder a transfer works in, removed with whatever is left in it.
class TransferFolder {
 public:
  explicit TransferFolder(const fs::path& work_dir) {
    ok_ = CreatePrivateDirectory(work_dir, ".dsz-", &path_);
  }
  ~TransferFolder() {
    std::error_code ec;
    if (ok_) fs::remove_all(path_, ec);
  }
  TransferFolder(const TransferFolder&) = delete;
  TransferFolder& operator=(const TransferFolder&) = delete;

  bool ok() const { return ok_; }
  const fs::path& path() const { return path_; }

 private:
  bool ok_ = false;
  fs::path path_;
};

int Send(Env& env, const DszRequest& request, const fs::path& work_dir) {
  const fs::path source = work_dir / request.file;
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    Complain("no file " + request.file + " to send");
    return kDszCannotStart;
  }
  TransferFolder folder(work_dir);
  if (!folder.ok()) {
    Complain("cannot make a temporary folder in " + work_dir.string());
    return kDszCannotStart;
  }
  const std::string name = fs::path(request.file).filename().string();
  const fs::path link = folder.path() / name;
  fs::create_hard_link(source, link, ec);
  if (ec) fs::copy_file(source, link, ec);
  if (ec) {
    Complain("cannot stage " + request.file + ": " + ec.message());
    return kDszCannotStart;
  }
  const LrzszCommand command = LrzszCommandFor(request, name);
  int code;
  if (request.protocol == DszProtocol::kZmodem) {
    RelayedResult r;
    if (!RunZmodem(env, command, folder.path(), RunRelayedSend, &r)) return kDszCannotStart;
    code = r.signal != 0 ? kDszNotDelivered : r.exit_code;
  } else {
    code = RunLrzsz(env, command, folder.path());
  }
  if (code != 0) return code;
  // sz removes its file only after the receiver acknowledged all of it.
  if (fs::exists(fs::symlink_status(link, ec))) {
    Complain(request.file + " was not delivered (skipped by the receiver)");
    return kDszNotDelivered;
  }
  return 0;
}

bool IsSingleFileProtocol(DszProtocol p) {
  return p == DszProtocol::kXmodem || p == DszProtocol::kXmodemCrc ||
         p == DszProtocol::kXmodem1k;
}

int Receive(Env& env, const DszRequest& request, const fs::path& work_dir) {
  const bool single = IsSingleFileProtocol(request.protocol);
  if (!IsPlainFileName(request.file)) {
    Complain("not a plain file name: " + request.file);
    return kDszCannotStart;
  }
  TransferFolder folder(work_dir);
  if (!folder.ok()) {
    Complain("cannot make a temporary folder in " + work_dir.string());
    return kDszCannotStart;
  }
  const LrzszCommand command = LrzszCommandFor(request, request.file);
  int code;
  if (request.protocol == DszProtocol::kZmodem) {
    RelayedResult r;
    if (!RunZmodem(env, command, folder.path(), RunRelayedReceive, &r)) return kDszCannotStart;
    code = r.signal != 0 ? kDszNotDelivered : r.exit_code;
    // rz answered the sender's ZFIN, so every file had arrived whole and been closed: a
    // hang-up or signal in the closing handshake that follows loses nothing.
    if (code != 0 && r.session_ended) {
      Complain("the closing handshake was cut (rz " +
               (r.signal != 0 ? "signal " + std::to_string(r.signal)
                              : "exit " + std::to_string(r.exit_code)) +
               "); what had arrived was whole");
      code = 0;
    }
  } else {
    code = RunLrzsz(env, command, folder.path());
  }
  if (code != 0) return code;

  // Only the file the door asked for is taken, as a regular file directly in the folder:
  // the caller names what a batch sends, and any other name could replace one of the door's
  // own files in the work directory (its packet, say). Everything else stays behind and is
  // removed. An XMODEM receive writes the one name it was given.
  std::vector<fs::path> arrived;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder.path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (single ? name != request.file : !AsciiEqualIgnoringCase(name, request.file)) continue;
    if (fs::is_regular_file(entry.symlink_status(ec)) && IsPlainFileName(name)) {
      arrived.push_back(entry.path());
    }
  }
  int placed = 0;
  for (const fs::path& p : arrived) {
    // Under the name the door looks for, whatever letter case the caller sent.
    const std::string name = request.file;
    std::string error;
    if (PlaceFile(p, work_dir, name, &error)) {
      ++placed;
    } else {
      Complain("cannot keep " + name + ": " + error);
    }
  }
  if (placed == 0) {
    Complain("nothing usable arrived");
    return kDszNotDelivered;
  }
  return 0;
}

}  // namespace

int RunTransfer(Env& env, const DszRequest& request, const fs::path& work_dir) {
  const int code = request.direction == DszDirection::kSend ? Send(env, request, work_dir)
                                                            : Receive(env, request, work_dir);
  // What the caller's program still sends of the ended session is no key for the door.
  if (request.protocol == DszProtocol::kZmodem) {
    DiscardUntilQuiet(0, kSettleQuietMs, kSettleLimitMs);
  }
  return code;
}

}  // namespace kesto

// kesto-callers [--config FILE] add|passwd|remove NAME
// kesto-callers [--config FILE] list
// kesto-callers [--config FILE] online
// kesto-callers [--config FILE] charset NAME utf-8|cp437|auto
//
// Keeps the callers file that kesto-answer checks telnet and raw TCP log-ins against. add and
// passwd read the new password without echo from a terminal (asked twice), or one line of
// standard input otherwise (for scripts). A name must be one of USER.CTL's. online lists who is
// on which node now. charset sets which character set the caller's terminal takes (auto: what
// the caller's locale names).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "kesto_answer/answer_config.h"
#include "kesto_answer/board_paths.h"
#include "kesto_answer/caller_charset.h"
#include "kesto_answer/caller_name.h"
#include "kesto_answer/callers_file.h"
#include "kesto_answer/online_list.h"
#include "kesto_answer/service_group.h"
#include "kesto_answer/setting_faults.h"
#include "kesto_answer/user_file.h"

namespace kesto {
namespace {

// Shared with the signal handler: g_saved must hold the terminal's modes before g_restore turns
// true, and ReadPassword keeps to that order.
termios g_saved{};
bool g_restore = false;

// Echo comes back on every way out, a Ctrl-C at the password prompt too.
void RestoreTerminal() {
  if (g_restore) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
  g_restore = false;
}

// After the default action is back in place the signal is raised again, so the process ends by
// that signal and its parent can see so.
void OnSignal(int sig) {
  RestoreTerminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Reads one byte at a time, so nothing after the line is taken from standard input. A last line
// without a line feed counts if it holds anything; end of input right away gives false.
bool ReadSecretLine(std::string* out) {
  out->clear();
  char c;
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !out->empty();
    if (c == '\n') break;
    out->push_back(c);
  }
  // Input with CR LF line ends would otherwise leave the CR in the password: "secret\r" becomes
  // "secret".
  if (!out->empty() && out->back() == '\r') out->pop_back();
  return true;
}

// The password from the terminal without echo, twice; or one line from a pipe or file.
bool ReadPassword(std::string* password, std::string* error) {
  if (!isatty(STDIN_FILENO)) {
    if (!ReadSecretLine(password) || password->empty()) {
      *error = "no password on standard input";
      return false;
    }
    return true;
  }
  if (tcgetattr(STDIN_FILENO, &g_saved) != 0) {
    *error = "cannot read the terminal's modes";
    return false;
  }
  // The handlers go in before echo is switched off, so none of these signals can end the program
  // with the terminal left silent.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, OnSignal);
  termios quiet = g_saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  // ECHONL still echoes the line feed of the Enter key, so the next prompt starts on a line of its
  // own.
  quiet.c_lflag |= ECHONL;
  // Set before the modes change: a signal between the two steps merely restores modes that are
  // still in force.
  g_restore = true;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  std::string again;
  std::fputs("Password: ", stderr);
  const bool first = ReadSecretLine(password);
  std::fputs("Again: ", stderr);
  // The second line is not read once the first has failed, and the terminal is restored before
  // either outcome is examined.
  const bool second = first && ReadSecretLine(&again);
  RestoreTerminal();
  const bool same = second && *password == again;
  std::memset(again.data(), 0, again.size());
  if (!same || password->empty()) {
    *error = password->empty() ? "the password is empty" : "the two passwords differ";
    return false;
  }
  return true;
}

// The callers, one a line; an entry that kesto-answer refuses, or that is not tied to its
// board user, says so after the name.
int List(const CallersFile& file, const std::string& users) {
  for (const CallersFile::Entry& e : file.entries) {
    if (e.hash.empty()) continue;
    HostUserRecord record;
    std::string spelling;
    const UserLookup found = FindBoardUser(users, e.name, &record, &spelling);
    std::string mark;
    if (found == UserLookup::kUnreadable) {
      mark = "  (USER.CTL cannot be read)";
    } else if (found != UserLookup::kFound || spelling != e.name) {
      mark = "  (not in USER.CTL: refused)";
    } else if (e.hash == kNoPassword) {
      mark = "  (no password: an ssh key's caller, kept for a setting)";
    } else if (e.user == 0) {
      mark = "  (not pinned to a board user: passwd pins it)";
    } else if (e.user != record.UserNumber) {
      mark = "  (stale: made for board user " + std::to_string(e.user) + ", now user " +
             std::to_string(record.UserNumber) + "'s name: refused)";
    }
    std::printf("%s%s\n", e.name.c_str(), mark.c_str());
  }
  return 0;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "kesto-callers: %s\n", text.c_str());
  return 1;
}

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: kesto-callers [--config FILE] add|passwd|remove NAME\n"
               "       kesto-callers [--config FILE] list|online\n"
               "       kesto-callers [--config FILE] charset NAME utf-8|cp437|auto\n"
               "The configuration (default %s) names the callers file and the board.\n",
               kDefaultConfigPath);
}

// The nodes in use now, from their lock files.
int Online(const AnswerConfig& config, const std::string& config_path) {
  BoardPaths paths;
  std::string error;
  if (!paths.Resolve(config, &error)) return Fail(config_path + ": " + error);
  const std::vector<OnlineNode> nodes = ReadOnlineNodes(
      config.nodes, [&](int n) { return paths.NodeHomeHost(n) + "/NODE.LCK"; });
  std::fputs(OnlineList(nodes).c_str(), stdout);
  return 0;
}

int Run(int argc, char** argv) {
  std::string config_path = kDefaultConfigPath;
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--help") == 0) {
    Usage(stdout);
    return 0;
  }
  if (i + 1 < argc && std::strcmp(argv[i], "--config") == 0) {
    config_path = argv[i + 1];
    i += 2;
  }
  if (i >= argc) {
    Usage(stderr);
    return 2;
  }
  const std::string command = argv[i++];
  const bool list = command == "list" || command == "online";
  const bool charset = command == "charset";
  CharsetSetting setting = CharsetSetting::kAuto;
  if (!(list ? i == argc : i + (charset ? 2 : 1) == argc) ||
      (!list && !charset && command != "add" && command != "passwd" && command != "remove") ||
      (charset && !ParseCharsetSetting(argv[i + 1], &setting))) {
    Usage(stderr);
    return 2;
  }
  const std::string typed = list ? "" : argv[i];
  AnswerConfig config;
  std::string error;
  if (!ReadAnswerConfig(config_path, "/usr/bin", &config, &error)) {
    return Fail(config_path + ": " + error);
  }
  if (command == "online") return Online(config, config_path);
  // One change at a time: two sysops adding at once never lose one of the names.
  const std::string lock_path = config.callers + ".lock";
  const int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (!list && (lock < 0 || flock(lock, LOCK_EX) != 0)) {
    return Fail("cannot lock " + lock_path + ": " + std::strerror(errno));
  }
  CallersFile file;
  if (!ReadCallersFile(config.callers, true, &file, &error)) return Fail(error);
  if (const std::string bad = BadCallersLines(config.callers, file); !bad.empty()) {
    std::fprintf(stderr, "kesto-callers: %s: %s\n", bad.c_str(),
                 list ? "not listed" : "kept as they are");
  }
  BoardPaths paths;
  if (command != "remove" && !paths.Resolve(config, &error)) {
    return Fail(config_path + ": " + error);
  }
  const std::string users = paths.InHome("USER.CTL");
  if (list) return List(file, users);
  std::string name = typed;
  HostUserRecord record;
  if (command != "remove") {
    const UserLookup found =
        ValidCallerName(typed) ? FindBoardUser(users, typed, &record, &name) : UserLookup::kNotFound;
    if (found == UserLookup::kUnreadable) return Fail("cannot read " + users);
    if (found == UserLookup::kAmbiguous) {
      return Fail("USER.CTL holds the name in several letter cases: give it exactly");
    }
    if (found != UserLookup::kFound || !ValidCallerName(name)) {
      return Fail("no caller of that name in " + users);
    }
  }
  if (charset) {
    // A caller with an ssh key and no password gets a line of its own for the setting.
    file.SetCharset(name, CharsetFieldValue(setting));
    if (!WriteCallersFile(config.callers, file, &error, ServiceGroupId())) return Fail(error);
    std::fprintf(stderr, "kesto-callers: %s takes %s\n", name.c_str(),
                 setting == CharsetSetting::kAuto ? "what the caller's locale names"
                                                  : CharsetFieldValue(setting).c_str());
    return 0;
  }
  const std::string* had = file.Find(name);
  // A line kept only for a setting has no password yet: add gives it one.
  if (command == "add" && had != nullptr && *had == kNoPassword) had = nullptr;
  if (command == "add" && had != nullptr) return Fail(name + " is a caller already (passwd)");
  if (command != "add" && had == nullptr) return Fail(name + " is not in " + config.callers);
  if (command == "remove") {
    file.Remove(name);
  } else {
    std::string password;
    if (!ReadPassword(&password, &error)) return Fail(error);
    const std::string hash = HashPassword(password);
    std::memset(password.data(), 0, password.size());
    if (hash.empty()) return Fail("libcrypt made no hash");
    file.Set(name, hash);
    file.Pin(name, record.UserNumber);  // the board user this password is for
  }
  // The service's group reads the file, whoever runs this (root too).
  if (!WriteCallersFile(config.callers, file, &error, ServiceGroupId())) return Fail(error);
  std::fprintf(stderr, "kesto-callers: %s %s\n", name.c_str(),
               command == "add" ? "added" : command == "passwd" ? "has a new password" : "removed");
  return 0;
}

}  // namespace
}  // namespace kesto

int main(int argc, char** argv) { return kesto::Run(argc, argv); }

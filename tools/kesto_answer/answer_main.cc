// kesto-answer [--config FILE] [--line raw|telnet|ssh] [--caller NAME]
//
// One call, with the connection on standard input and output, as a connection manager starts
// it (systemd socket activation with Accept=yes, inetd, socat, sshd's forced command): finds
// out who is calling, takes the lowest free node, writes the node's GT.CNF and drop file for
// this caller and this call, runs the door, gives the node back, and writes one line about
// the call to standard error (the journal). A hang-up or termination signal reaches the door
// as a hang-up, so the door cleans up its own node before the call ends.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "caller_line/telnet_line.h"
#include "kesto_answer/answer_config.h"
#include "kesto_answer/board_paths.h"
#include "kesto_answer/call_log.h"
#include "kesto_answer/caller_charset.h"
#include "kesto_answer/call_watch.h"
#include "kesto_answer/caller_name.h"
#include "kesto_answer/caller_terminal.h"
#include "kesto_answer/callers_file.h"
#include "kesto_answer/door_errors.h"
#include "kesto_answer/log_in.h"
#include "kesto_answer/login_failures.h"
#include "kesto_answer/node_files.h"
#include "kesto_answer/node_lock.h"
#include "kesto_answer/plain_line.h"
#include "kesto_answer/setting_faults.h"
#include "kesto_answer/user_file.h"

extern char** environ;

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr int kHangUpGraceSeconds = 20;  // then the door's group is killed
constexpr char kLockName[] = "NODE.LCK";
// Held while a call looks who is on which node and takes its own: two log-ins of one caller
// at once never both find the other not yet there.
constexpr char kTakingLockName[] = "NODES.LCK";

std::atomic<bool> g_hung_up{false};
std::atomic<long long> g_hung_up_ns{0};  // when, on the steady clock
std::atomic<pid_t> g_door{0};
std::atomic<int> g_wake{-1};  // the call watch's wake-up pipe

long long SteadyNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);  // the steady clock's, and safe in a handler
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void HangUpDoor() {
  long long none = 0;
  g_hung_up_ns.compare_exchange_strong(none, SteadyNs());
  g_hung_up = true;
  const pid_t door = g_door.load();
  if (door > 0) kill(door, SIGHUP);
}

void OnHangUp(int) {
  const int saved = errno;
  HangUpDoor();
  if (const int wake = g_wake.load(); wake >= 0 && write(wake, "!", 1) < 0) {
    // Full: the watch is woken already.
  }
  errno = saved;
}

void InstallSignals() {
  struct sigaction sa{};
  sa.sa_handler = OnHangUp;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a wait or a read comes back and looks
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaction(sig, &sa, nullptr);
  // A write to a caller who has gone fails with EPIPE instead of ending the call unlogged.
  signal(SIGPIPE, SIG_IGN);
}

std::string SelfDir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "/usr/bin";
  return self.parent_path().string();
}

std::string PeerAddress() {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getpeername(STDIN_FILENO, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    char host[INET6_ADDRSTRLEN] = "?";
    if (a.ss_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
      inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
      return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
    }
    if (a.ss_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a);
      inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
      return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
    }
    if (a.ss_family == AF_UNIX) return "local";
  }
  // sshd: "address port local-port".
  if (const char* ssh = std::getenv("SSH_CLIENT"); ssh != nullptr) {
    std::istringstream words(ssh);
    std::string host, port;
    words >> host >> port;
    if (!host.empty()) return host + ":" + port;
  }
  return "-";
}

std::string ReadWhole(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  *ok = static_cast<bool>(in);
  return text.str();
}

// A file of the node's home, written whole; never through a link.
bool WriteNodeFile(const std::string& path, const std::string& text, std::string* error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0640);
  bool ok = fd >= 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  if (!ok) *error = "cannot write " + path + ": " + std::strerror(errno);
  if (fd >= 0 && close(fd) != 0 && ok) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

// The door's environment: the connection manager's, with the board's drives, the node's
// home and the door's programs put in. Its PATH is the programs' directory and the system's
// (for lrzsz), never the connection manager's, so no program of another directory stands in
// for PKZIP.EXE or DSZ.EXE. The door searches only the first 80 characters of PATH: a
// programs' directory of a long name becomes a drive of its own.
std::vector<std::string> DoorEnvironment(const AnswerConfig& config, int node,
                                         std::string* error) {
  std::vector<std::string> env;
  const std::string system_path = "/usr/local/bin:/usr/bin:/bin";
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.compare(0, 5, "PATH=") == 0 || entry.compare(0, 11, "KESTO_DRIVE") == 0 ||
        entry.compare(0, 7, "GTPATH=") == 0 || entry.compare(0, 8, "COMSPEC=") == 0 ||
        entry.compare(0, 14, "KESTO_CHARSET=") == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("KESTO_DRIVE_C=" + config.board);
  for (const auto& [letter, dir] : config.drives) {
    env.push_back(std::string("KESTO_DRIVE_") + letter + "=" + dir);
  }
  env.push_back("GTPATH=" + BoardPaths::NodeHomeDos(config, node));
  const std::string programs = fs::path(config.programs).lexically_normal().string();
  if (programs.size() <= 60) {
    env.push_back("PATH=" + programs + ":" + system_path);
    env.push_back("COMSPEC=" + programs + "/COMMAND.COM");
    return env;
  }
  char letter = 'P';
  while (letter <= 'Z' && config.drives.count(letter) != 0) ++letter;
  if (letter > 'Z') {
    *error = "the programs' directory is too long for PATH and no drive letter is left for it";
    env.clear();
    return env;
  }
  env.push_back(std::string("KESTO_DRIVE_") + letter + "=" + programs);
  env.push_back("PATH=" + std::string(1, letter) + ":\\;" + system_path);
  env.push_back("COMSPEC=" + std::string(1, letter) + ":\\COMMAND.COM");
  return env;
}

struct DoorRun {
  std::string door;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string dir;
  int lock_fd = -1;
  int err_fd = -1;  // the door's standard error; -1: kesto-answer's own
};

// Starts the door on in_fd/out_fd in a process group of its own, so a Ctrl-C at the
// listener's terminal reaches it only as the hang-up kesto-answer sends. It inherits the
// node's lock: the node stays taken while the door runs, even should kesto-answer die.
pid_t StartDoor(const DoorRun& run, int in_fd, int out_fd) {
  std::vector<char*> argv, envp;
  for (const std::string& a : run.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : run.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) {
    if (pid > 0) {
      setpgid(pid, pid);
      g_door = pid;
    }
    return pid;
  }
  setpgid(0, 0);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if ((in_fd != STDIN_FILENO && dup2(in_fd, STDIN_FILENO) < 0) ||
      (out_fd != STDOUT_FILENO && dup2(out_fd, STDOUT_FILENO) < 0) ||
      (run.err_fd >= 0 && dup2(run.err_fd, STDERR_FILENO) < 0)) {
    _exit(127);
  }
  if (run.lock_fd >= 0) fcntl(run.lock_fd, F_SETFD, 0);
  if (chdir(run.dir.c_str()) != 0) _exit(126);
  execve(run.door.c_str(), argv.data(), envp.data());
  _exit(127);
}

// Waits for the door. After a hang-up the door has a grace time for its clean-up (counted
// from the hang-up), then its whole group is killed.
int WaitDoor(pid_t pid) {
  bool forwarded = false;
  std::chrono::steady_clock::time_point deadline{};
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, g_hung_up ? WNOHANG : 0);
    if (r == pid) {
      g_door = 0;
      return status;
    }
    if (r < 0 && errno != EINTR) return -1;
    if (!g_hung_up) continue;
    if (!forwarded) {
      forwarded = true;
      deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(g_hung_up_ns)) +
                 std::chrono::seconds(kHangUpGraceSeconds);
      kill(pid, SIGHUP);  // again, for a signal that came before the door's pid was known
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string StatusText(int status) {
  if (status < 0) return "the door could not be run";
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

int ExitCodeOf(int status) {
  if (status < 0) return 1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: kesto-answer [--config FILE] [--line raw|telnet|ssh] [--caller NAME]\n"
               "Answers one call on standard input and output: log-in (or the caller named\n"
               "by --caller), a free node, the door. The configuration defaults to %s.\n",
               kDefaultConfigPath);
}

class Call {
 public:
  int Run(int argc, char** argv);

 private:
  void Log(const std::string& text) { log_.Write(text); }
  // A setting that keeps the line from answering: named in the log, the caller told.
  int OutOfOrder(const std::string& text) {
    Log(From() + ": line out of order: " + text);
    Tell(kOutOfOrder);
    return 1;
  }
  // A caller who does not read holds the call only a few seconds for a text of ours.
  void Tell(const std::string& text) {
    if (!line_) return;
    line_->BoundWrites(std::chrono::steady_clock::now() +
                           std::chrono::seconds(kLogInWriteAllowanceSeconds),
                       kLogInWriteAllowanceSeconds * 1000);
    line_->Write(text.data(), text.size());
  }
  std::string From() const {
    return "call from " + address_ + " (" + LineKindName(config_.line) + ")";
  }
  bool AnyNodeFree();
  bool TakeNode(std::string* error);
  LogInVerdict CheckLogIn(const std::string& typed, const std::string& password,
                          std::string* spelling);
  LogInVerdict Failed();
  int AddressLockedOut();
  int NodeOfSameCaller();
  bool PrepareNode(std::string* error);
  std::string CallCharset();
  CallWatch MakeWatch();
  std::string EndText(CallEnd end) const;

  CallLog log_;
  AnswerConfig config_;
  BoardPaths paths_;
  std::unique_ptr<CallerLine> line_;
  std::string address_;
  std::string host_;  // the address without its port: what failed log-ins are counted by
  std::string name_;
  HostUserRecord user_;
  NodeLock lock_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

bool Call::AnyNodeFree() {
  for (int n = 1; n <= config_.nodes; ++n) {
    if (NodeLockFree(paths_.NodeHomeHost(n) + "/" + kLockName)) return true;
  }
  return false;
}

bool Call::TakeNode(std::string* error) {
  return lock_.TakeLowest(
      config_.nodes,
      [&](int n) {
        const std::string dir = paths_.NodeHomeHost(n);
        if (mkdir(dir.c_str(), 0750) != 0 && errno != EEXIST) {
          // The open below reports it.
        }
        return dir + "/" + kLockName;
      },
      error);
}

LogInVerdict Call::CheckLogIn(const std::string& typed, const std::string& password,
                              std::string* spelling) {
  std::string hash;
  int64_t made_for = 0;
  if (ValidCallerName(typed) &&
      FindBoardUser(paths_.InHome("USER.CTL"), typed, &user_, spelling) == UserLookup::kFound) {
    CallersFile callers;
    std::string error;
    if (!ReadCallersFile(config_.callers, false, &callers, &error)) {
      Log(From() + ": " + error);
    } else if (const CallersFile::Entry* e = callers.FindEntry(*spelling); e != nullptr) {
      hash = e->hash;
      made_for = e->user;
    }
  }
  // Without a hash the password is still hashed: an unknown name takes a known one's time.
  if (!PasswordMatches(password, hash) || hash.empty()) return Failed();
  // The name's entry was made for a board user who has since gone: the password is not the
  // one of whoever has the name now.
  if (made_for != 0 && made_for != user_.UserNumber) {
    Log(From() + ": refused: the callers file's entry for the name was made for board user " +
        std::to_string(made_for) + ", and USER.CTL gives the name to user " +
        std::to_string(user_.UserNumber));
    return Failed();
  }
  return LogInVerdict::kAccepted;
}

// One failed log-in: counted for the caller's address, named in the journal by the address
// alone (what was typed may be a password typed into the name).
LogInVerdict Call::Failed() {
  bool locked = false;
  std::string error;
  if (!LoginFailureFile(config_.login_failures)
           .RecordFailure(host_, static_cast<int64_t>(std::time(nullptr)), &locked, &error)) {
    Log(From() + ": " + error);
  }
  Log(From() + ": failed log-in from " + host_ +
      (locked ? "; more than " + std::to_string(kFailuresAllowed) + " within " +
                    std::to_string(kFailureWindowSeconds / 60) + " minutes: " + host_ +
                    " refused for " + std::to_string(kLockOutSeconds / 60) + " minutes"
              : ""));
  return locked ? LogInVerdict::kLockedOut : LogInVerdict::kWrong;
}

// 1 when the caller's address is refused now, 0 when not; a state file that cannot be kept
// is a line out of order (-1; without it guessing would be unbounded).
int Call::AddressLockedOut() {
  bool locked = false;
  std::string error;
  if (!LoginFailureFile(config_.login_failures)
           .LockedOut(host_, static_cast<int64_t>(std::time(nullptr)), &locked, &error)) {
    Tell("Sorry, this line is out of order.\r\n");
    Log(From() + ": " + error);
    return -1;
  }
  if (locked) {
    Tell(kLockedOutText);
    Log(From() + ": refused: too many failed log-ins from " + host_);
  }
  return locked ? 1 : 0;
}

// The node another call of this caller holds, or 0.
int Call::NodeOfSameCaller() {
  const std::vector<OnlineNode> on = ReadOnlineNodes(
      config_.nodes, [&](int n) { return paths_.NodeHomeHost(n) + "/" + kLockName; });
  for (const OnlineNode& o : on) {
    if (o.node == lock_.node()) continue;
    const bool same = (o.who.user != 0 && o.who.user == user_.UserNumber) ||
                      (!o.who.caller.empty() && o.who.caller == name_);
    if (same) return o.node;
  }
  return 0;
}

bool Call::PrepareNode(std::string* error) {
  const int node = lock_.node();
  // Nobody runs on this node now: what a call that died left in its work directory goes
  // (links removed as links, never followed).
  std::error_code ec;
  const std::string work = BoardPaths::WorkDirHost(config_, node);
  if (fs::symlink_status(work, ec).type() != fs::file_type::not_found) fs::remove_all(work, ec);
  bool ok = false;
  const std::string board_cnf = ReadWhole(paths_.InHome("GT.CNF"), &ok);
  if (!ok) {
    *error = "cannot read the board's GT.CNF in " + paths_.home_host;
    return false;
  }
  const std::string home = paths_.NodeHomeHost(node);
  if (!WriteNodeFile(home + "/GT.CNF", NodeHostConfig(board_cnf, node, config_.home), error)) {
    return false;
  }
  DropFileCaller caller;
  caller.name = name_;
  caller.level = static_cast<char>(user_.Level);
  caller.ansi = config_.ansi;
  caller.speed = config_.speed;
  caller.minutes = static_cast<int>(std::ceil(config_.minutes));
  for (const std::string& s : config_.sysops) caller.sysop = caller.sysop || s == name_;
  const std::time_t now = std::time(nullptr);
  std::tm logon{};
  localtime_r(&now, &logon);
  return WriteNodeFile(home + "/GTUSER.BBS", DropFileLine(caller, logon), error);
}

// The caller's terminal, for the door's KESTO_CHARSET: the callers file's setting, else the
// locale the caller's client sent. A raw line carries none: the environment there is the
// board's own, not the caller's.
std::string Call::CallCharset() {
  CharsetSetting setting = CharsetSetting::kAuto;
  CallersFile callers;
  std::string error;
  if (ReadCallersFile(config_.callers, true, &callers, &error)) {
    const CallersFile::Entry* entry = callers.FindEntry(name_);
    if (entry != nullptr && !entry->charset.empty() &&
        !ParseCharsetSetting(entry->charset, &setting)) {
      setting = CharsetSetting::kAuto;
    }
  }
  const bool utf8 = CallerLocaleIsUtf8([&](const std::string& name, std::string* value) {
    if (config_.line == LineKind::kTelnet) return line_->CallerVariable(name, value);
    if (config_.line != LineKind::kSsh) return false;
    const char* v = std::getenv(name.c_str());  // as sshd's AcceptEnv passed it
    if (v != nullptr) *value = v;
    return v != nullptr;
  });
  return DoorCharset(setting, utf8);
}

// The call's limits, counted from now (the door is about to start). A limit that ends the
// call hangs the door up as a hang-up signal would.
CallWatch Call::MakeWatch() {
  int pipe_fds[2];
  int wake = -1;
  if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake = pipe_fds[0];
    g_wake = pipe_fds[1];
    if (g_hung_up && write(pipe_fds[1], "!", 1) < 0) {
      // A signal before the pipe: the first look sees it.
    }
  }
  CallLimits limits;
  limits.call = MinutesToTime(config_.minutes);
  limits.idle = MinutesToTime(config_.idle_minutes);
  limits.grace = std::chrono::seconds(kHangUpGraceSeconds);
  return CallWatch(limits, std::chrono::steady_clock::now(), &g_hung_up_ns, wake,
                   [](CallEnd) { HangUpDoor(); });
}

std::string Call::EndText(CallEnd end) const {
  switch (end) {
    case CallEnd::kTimeUsedUp:
      return " after the caller's time was used up";
    case CallEnd::kIdle: {
      std::ostringstream minutes;
      minutes << config_.idle_minutes;
      return " after " + minutes.str() + " idle minutes";
    }
    case CallEnd::kHangUpSignal:
    case CallEnd::kNone:
      break;
  }
  return g_hung_up ? " after a hang-up signal" : "";
}

int Call::Run(int argc, char** argv) {
  std::string config_path = kDefaultConfigPath;
  std::string caller_arg;
  bool have_caller = false;
  std::string line_arg;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      Usage(stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("kesto-answer %s\n", KESTO_VERSION);
      return 0;
    }
    if ((a == "--config" || a == "--caller" || a == "--line") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--config") config_path = v;
      if (a == "--caller") {
        caller_arg = v;
        have_caller = true;
      }
      if (a == "--line") line_arg = v;
      continue;
    }
    Usage(stderr);
    return 2;
  }
  InstallSignals();
  // From here to the end of the call no key is a signal on a caller's terminal.
  CallerTerminal terminal(STDIN_FILENO);
  std::string error;
  if (!line_arg.empty() && !ParseLineKind(line_arg, &config_.line)) {
    Usage(stderr);
    return 2;
  }
  address_ = PeerAddress();
  const LineKind line_given = config_.line;
  if (!ReadAnswerConfig(config_path, SelfDir(), &config_, &error)) {
    // Plain text reads the same on every line kind, a telnet client's too.
    Log(From() + ": line out of order: " + config_path + ": " + error);
    if (write(STDOUT_FILENO, kOutOfOrder, sizeof kOutOfOrder - 1) < 0) {
      // The caller has gone already.
    }
    return 1;
  }
  if (!line_arg.empty()) config_.line = line_given;
  host_ = AddressWithoutPort(address_);
  // Keys and screens are small writes that must not wait for the far side's acknowledgement:
  // without this a call waits for delayed ACKs at every turn (the door shares the socket).
  const int on = 1;
  setsockopt(STDOUT_FILENO, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (config_.line == LineKind::kTelnet) {
    line_ = MakeTelnetLine(STDIN_FILENO, STDOUT_FILENO);
    if (!line_) {
      const std::string text = "telnet is not available";
      Log(From() + ": " + text);
      if (write(STDOUT_FILENO, "telnet is not available\r\n", 25) < 0) {
        // The caller has gone already.
      }
      return 1;
    }
  } else {
    line_ = std::make_unique<PlainLine>(STDIN_FILENO, STDOUT_FILENO, &g_hung_up);
  }
  if (!paths_.Resolve(config_, &error)) return OutOfOrder(config_path + ": " + error);
  if (const std::string fault = BoardFault(config_, paths_); !fault.empty()) {
    return OutOfOrder(fault);
  }
  if (!have_caller) {
    CallersFile callers;
    if (const std::string fault = CallersFault(config_, &callers); !fault.empty()) {
      return OutOfOrder(fault);
    }
    if (const std::string bad = BadCallersLines(config_.callers, callers); !bad.empty()) {
      Log(From() + ": " + bad + ", skipped");
    }
  }
  if (!AnyNodeFree()) {
    Tell("All lines are busy. Please call again later.\r\n");
    Log(From() + ": all " + std::to_string(config_.nodes) + " nodes busy");
    return 0;
  }

  if (have_caller) {
    const UserLookup found = ValidCallerName(caller_arg)
                                 ? FindBoardUser(paths_.InHome("USER.CTL"), caller_arg, &user_,
                                                 &name_)
                                 : UserLookup::kNotFound;
    if (found != UserLookup::kFound) {
      Tell("You are not a caller of this board.\r\n");
      Log(From() + ": refused, --caller names " +
          (ValidCallerName(caller_arg) ? "\"" + caller_arg + "\"," : "nobody valid,") +
          " not one caller of USER.CTL");
      return 1;
    }
  } else {
    if (const int refused = AddressLockedOut(); refused != 0) return refused < 0 ? 1 : 0;
    LogInLimits limits;
    limits.seconds = config_.login_seconds;
    const LogInResult r = RunLogIn(
        *line_, limits,
        [&](const std::string& t, const std::string& p, std::string* s) {
          return CheckLogIn(t, p, s);
        },
        &name_);
    if (r == LogInResult::kLockedOut) {
      Tell(kLockedOutText);
      return 0;
    }
    if (r != LogInResult::kAccepted) {
      Log(From() + (r == LogInResult::kRefused  ? ": log-in refused after 3 tries"
                    : r == LogInResult::kTimeUp ? ": log-in timed out"
                    : line_->stopped_reading()  ? ": the caller stopped reading at the log-in"
                                                : ": hung up at the log-in"));
      return 0;
    }
  }
  if (user_.Level <= ' ' || user_.Level > '~') {
    Tell("Sorry, this line is out of order.\r\n");
    Log(From() + ": " + name_ + " has no access level in USER.CTL");
    return 1;
  }
  if (g_hung_up) {
    Log(From() + ": " + name_ + " hung up before the door started");
    return 0;
  }

  // Who is on which node, and this call's own node with its note, under one lock: of two
  // calls of one caller at once, the second to take it sees the first.
  const std::string taking_path = paths_.InHome(kTakingLockName);
  const int taking =
      open(taking_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0640);
  int locked = taking < 0 ? -1 : 0;
  // A record lock on the whole file, as the nodes' own locks: a shared volume's client
  // (GlusterFS on its defaults) can fail a contended flock() with EEXIST.
  struct flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  while (taking >= 0 && (locked = fcntl(taking, F_OFD_SETLKW, &whole)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    Tell("Sorry, this line is out of order.\r\n");
    Log(From() + ": cannot lock " + taking_path + ": " + std::strerror(errno));
    if (taking >= 0) close(taking);
    return 1;
  }
  const int other = NodeOfSameCaller();
  if (other != 0) {
    close(taking);
    Tell("You are already on node " + std::to_string(other) + ".\r\n");
    Log(From() + ": refused: " + name_ + " is already on node " + std::to_string(other));
    return 0;
  }
  if (!TakeNode(&error)) {
    close(taking);
    if (!error.empty()) {
      Tell("Sorry, this line is out of order.\r\n");
      Log(From() + ": " + error);
      return 1;
    }
    Tell("All lines are busy. Please call again later.\r\n");
    Log(From() + ": " + name_ + ": all " + std::to_string(config_.nodes) + " nodes busy");
    return 0;
  }
  const int node = lock_.node();
  NodeCaller on_node;
  on_node.pid = getpid();
  on_node.caller = name_;
  on_node.user = user_.UserNumber;
  on_node.since = LocalIsoTime(std::time(nullptr));
  on_node.address = address_;
  on_node.line = LineKindName(config_.line);
  lock_.Describe(on_node);
  close(taking);
  const std::string who = "node " + std::to_string(node) + ": " + name_ + " from " + address_ +
                          " (" + LineKindName(config_.line) + ")";
  if (!PrepareNode(&error)) {
    Tell("Sorry, this line is out of order.\r\n");
    Log(who + ": " + error);
    return 1;
  }
  DoorRun run;
  run.door = config_.door;
  run.argv = {config_.door, "L" + config_.switches};
  run.env = DoorEnvironment(config_, node, &error);
  run.dir = config_.board;
  run.lock_fd = lock_.fd();
  DoorErrors door_errors(log_);
  if (run.env.empty()) {
    Tell("Sorry, this line is out of order.\r\n");
    Log(who + ": " + error);
    return 1;
  }
  run.env.push_back("KESTO_CHARSET=" + CallCharset());
  // The node is given back and the call logged as soon as the door is gone, before a line
  // that relays hangs the caller up: a caller who calls again at once finds the node free.
  bool logged = false;
  CallWatch watch = MakeWatch();
  line_->SetWatch(&watch);
  pid_t door_group = 0;
  const auto ended = [&](int status) {
    lock_.Release();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.1f s", seconds);
    door_errors.Finish();
    Log(who + ": " + StatusText(status) + WithReason(door_errors.reason()) +
        EndText(watch.ended()) + ", " + took);
    logged = true;
    // Whatever the door left running (a transfer, an archiver) ends with it.
    if (door_group > 0) kill(-door_group, SIGKILL);
  };
  run.err_fd = door_errors.Start();
  const int status = line_->RunDoor(
      [&](int in, int out) {
        const pid_t pid = StartDoor(run, in, out);
        door_errors.Started();
        return pid;
      },
      [&](pid_t pid) {
        door_group = pid;
        const int s = WaitDoor(pid);
        ended(s);
        return s;
      });
  if (!logged) ended(status);  // the door could not be started
  return ExitCodeOf(status);
}

}  // namespace
}  // namespace kesto

int main(int argc, char** argv) {
  kesto::Call call;
  return call.Run(argc, argv);
}

/*
 * Carries the session's output, flushing, closing and progress notes. Text for the caller goes
 * through Write, and the terminal is wired to the same path, so a failed write from either ends
 * the run. Flushing is strict, while closing ignores failures so that each file gets its turn.
 */
#include "session/door_session.h"

#include <exception>
#include <utility>

#include "session/shutdown.h"

namespace kesto {

// Screen is declared ahead of line and Terminal, so it exists when they are built on it. The
// callbacks capture this, which holds because a session cannot be copied.
DoorSession::DoorSession(Env& e, Line& l, std::vector<std::string> args)
    : env(e),
      Screen(l, CallerCharset(e)),
      line(Screen),
      Args(std::move(args)),
      Terminal(Screen, InputBuffer, CarrierPresent, Caller.ConnectText, Host.ComPort,
               {AnsiBold, AnsiReset, AnsiYellow, AnsiCyan, AnsiRed}) {
  Handshake = "bo";
  Terminal.Output = [this](std::string_view text) { Write(text); };
  Terminal.BeforeKeyWait = [this] { FlushFiles(); };
  Terminal.LostCarrier = [this] { CarrierLost(*this); };
}

Status DoorSession::OpenBoardText(TextReader& reader, std::string_view name) {
  Status opened = reader.Open(env, HomeDir.str() + std::string(name));
  // Any failed open, not just a missing file, leads to the second directory, whose status is then
  // returned.
  if (!opened.ok() && !Host.AltDir.empty()) {
    opened = reader.Open(env, Host.AltDir.str() + std::string(name));
  }
  return opened;
}

void DoorSession::Write(std::string_view text) {
  if (text.empty()) return;
  Strict(line.Write(text.data(), text.size()));
}

void DoorSession::WriteLine(std::string_view text) {
  // One write for the text and its line end.
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  Write(line);
}

void DoorSession::FlushScreen() { Strict(Screen.Flush()); }

void DoorSession::FlushFiles() {
  FlushScreen();
  Strict(Packet.Flush());
  Strict(DoorUserFile.Flush());
  if (Log.is_open()) Strict(Log.Flush());
}

void DoorSession::CloseAllFiles() {
  IgnoreStatus(Packet.Close());
  IgnoreStatus(DoorUserFile.Close());
  IgnoreStatus(TextSlot.Close());
  IgnoreStatus(ReplySlot.Close());
  IgnoreStatus(HelpSlot.Close());
  IgnoreStatus(Log.Close());
}

std::string DoorSession::DescribeFile(std::string_view name, const std::string& dos_path) {
  return std::string(name) + " (" + dos_path + " = " + env.HostPath(dos_path) + ")";
}

DoingScope::DoingScope(DoorSession& s, std::string doing)
    : s_(s), before_(std::move(s.Doing)), exceptions_(std::uncaught_exceptions()) {
  s_.Doing = std::move(doing);
}

DoingScope::~DoingScope() {
  // Entered at count 0 and left by a throw, the count is 1 and the innermost text stays; entered
  // at 1 during unwinding and left normally, it is restored.
  if (std::uncaught_exceptions() == exceptions_) s_.Doing = std::move(before_);
}

std::string Decimal(int64_t v) { return std::to_string(v); }

}  // namespace kesto

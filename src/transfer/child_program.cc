/*
 * Runs outside programs as children and wraps a protocol transfer: banner, argument tail,
 * redirector off and on, and the verdict on the exit status. ShowProtocol, which the banner calls,
 * leaves its choice in s.ProtocolLetters, and TransferArguments reads it there, so the banner has
 * to come before the tail is built. EndTransfer undoes BeginTransfer and expects the status that
 * RunProtocolDriver returned.
 */
#include "transfer/child_program.h"

#include "session/activity_log.h"
#include "session/door_session.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

struct ProtocolEntry {
  char letter;
  const char* name;
  const char* letters;
};

// Zmodem's letters depend on switch M and are filled in by ShowProtocol.
constexpr ProtocolEntry kProtocols[] = {
    {'X', "XMODEM", "x"},       {'Y', "YMODEM", "x -k"},   {'B', "YMODEM BATCH", "b"},
    {'Z', "ZMODEM", "z"},       {'G', "YMODEM-G", "b -g"},
};

const ProtocolEntry* FindProtocol(uint8_t protocol) {
  char c = AsciiUpper(static_cast<char>(protocol));
  for (const ProtocolEntry& e : kProtocols) {
    if (e.letter == c) return &e;
  }
  return nullptr;
}

}  // namespace

uint16_t RunProgram(DoorSession& s, std::string_view program, std::string_view arguments) {
  s.FlushFiles();
  uint16_t exit_status = 0;
  Status started = s.env.RunChild(std::string(program), std::string(arguments), &exit_status);
  return started.code();
}

void ShowProtocol(DoorSession& s) {
  const ProtocolEntry* e = FindProtocol(s.DoorUser.Protocol);
  if (e == nullptr) return;
  s.Write(e->name);
  if (e->letter == 'Z' && s.ZmodemOptionM) {
    s.ProtocolLetters = "z -m";
  } else {
    s.ProtocolLetters = e->letters;
  }
}

void ShowTransferBanner(DoorSession& s, TransferDirection direction, std::string_view file) {
  bool download = direction == TransferDirection::kDownload;
  const std::string name =
      file.empty() ? s.Door.PacketName.str() + (download ? ".RDR" : ".PCK") : std::string(file);
  if (download) s.WriteLine();
  s.Write(s.AnsiBold.str() + s.AnsiYellow.str() + "Begin " + s.AnsiCyan.str());
  ShowProtocol(s);
  s.WriteLine(s.AnsiYellow.str() + (download ? " download:" : " upload:") + s.AnsiCyan.str() +
              " " + name + " " +
              s.AnsiYellow.str() + "  *** Press [" + s.AnsiCyan.str() + "Ctrl-X" +
              s.AnsiYellow.str() + "] to Cancel ***");
}

std::string TransferArguments(DoorSession& s, std::string_view d, std::string_view file) {
  // No space goes between d and the letters, because together they form one command: d "s" with
  // the letters "x -k" gives "sx -k", then a space and the file.
  return "CON port " + s.Host.ComPortText.str() + " speed " + s.Caller.ConnectText.str() +
         " estimate 0 " + s.Caller.PortSpeedText.str() + " ha " + s.Handshake.str() + " " +
         std::string(d) + s.ProtocolLetters.str() + " " + std::string(file);
}

void BeginTransfer(DoorSession& s) {
  // The start status is dropped, so a redirector that fails to start does not hold up the
  // transfer.
  if (s.UseRedirector) RunProgram(s, s.RedirectorPath.view(), "OFF");
}

uint16_t RunProtocolDriver(DoorSession& s, const std::string& tail) {
  s.FlushFiles();
  uint16_t exit_status = 0;
  // RunProgram would lose the child's exit status, so the child is started directly here. The
  // caller sees one number and cannot tell a start error 2 from a driver that exited with 2.
  Status started = s.env.RunChild(s.DszPath.str(), tail, &exit_status);
  // A driver that could not be started delivered nothing: its start error stands for the
  // failed transfer's status.
  if (!started.ok()) return started.code();
  return exit_status;
}

void EndTransfer(DoorSession& s, uint16_t exit_status) {
  // The redirector comes back on before the status is judged, since FatalError does not return and
  // would leave it off.
  if (s.UseRedirector) {
    s.WriteLine("\x1b[2J");
    RunProgram(s, s.RedirectorPath.view(), "ON");
  }
  std::string erase;
  for (int i = 0; i < 255; ++i) erase += " \b";
  s.Write(erase);
  if (exit_status == 0) return;
  s.WriteLine();
  s.Write(s.AnsiBold.str() + s.AnsiRed.str() + "Child Process Exits with Errorlevel " +
          Decimal(exit_status));
  FatalError(s, "DSZ Returns Errorlevel " + Decimal(exit_status) + ".");
}

}  // namespace kesto

// The one record of state a door run shares across every part of the door. Exactly one
// DoorSession exists per run; it is passed explicitly to every operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "packet/packet_file.h"
#include "packet/packet_format.h"
#include "platform/env.h"
#include "platform/line.h"
#include "platform/status.h"
#include "session/board_settings.h"
#include "session/door_user_record.h"
#include "util/counted_string.h"
#include "util/record_file.h"
#include "terminal/caller_terminal.h"
#include "terminal/caller_screen.h"
#include "terminal/serial_port.h"
#include "util/text_file.h"

namespace kesto {

// Thrown to end the run: unwinds to RunDoor, which returns exit_status to main. Strict I/O
// failures carry the DOS error number, every ordinary end (shutdown) carries 0.
struct RunEnd {
  int exit_status;
};

// A strict operation failed: the run ends at once with the DOS error number.
[[noreturn]] inline void StrictFailure(Status s) { throw RunEnd{s.code()}; }
// The run ends in order (shutdown, or the door declining to run): exit status 0.
[[noreturn]] inline void EndRun() { throw RunEnd{0}; }
inline void Strict(Status s) {
  if (!s.ok()) StrictFailure(s);
}

// The caller's areas in GTMDIR.BBS order; area k is also record k of the packet file.
// Every decision about an area is taken from here: the packet file in the work directory is
// output only, since a caller's upload can replace it.
struct AreaTable {
  static constexpr int kCapacity = 325;
  uint16_t AreaCount = 0;
  int16_t AreaPointer[kCapacity + 1] = {};  // index 1..AreaCount; -1 = not taken
  // The area's message directory as GTMDIR.BBS writes it, whole (the packet holds it cut).
  CountedString<255> Dir[kCapacity + 1];
  // The caller's record in the area's USER_MSG.CTL (the packet holds its low 16 bits).
  uint64_t PointerRecord[kCapacity + 1] = {};
  // Area record k exactly as the door last wrote it into the packet.
  AreaRecord Record[kCapacity + 1];
};

// DownloadState values.
constexpr uint8_t kNothingBagged = 0;
constexpr uint8_t kBaggedNotDelivered = 1;
constexpr uint8_t kDownloadDone = 255;

class DoorSession {
 public:
  DoorSession(Env& env, Line& line, std::vector<std::string> args);
  DoorSession(const DoorSession&) = delete;
  DoorSession& operator=(const DoorSession&) = delete;

  Env& env;
  // The line the door was given, as the door's screens use it (held until a wait, in the
  // caller's character set); line is this.
  CallerScreen Screen;
  Line& line;
  std::vector<std::string> Args;  // command-line arguments, program name excluded

  // Session control.
  CountedString<255> InputBuffer;
  bool QuitRequested = false;
  uint8_t DownloadState = kNothingBagged;
  bool FirstVisit = false;
  int16_t TimeLeft = 0;
  bool CarrierPresent = false;

  // Colours: empty for a caller without ANSI.
  bool AnsiEnabled = false;
  CountedString<20> AnsiBold, AnsiReset, AnsiYellow, AnsiCyan, AnsiRed;

  // Clock texts (RefreshStamps).
  CountedString<20> DateText, TimeText, LogStamp;
  uint16_t DayOfWeek = 0;

  // Command-line switches.
  bool UseRedirector = false;     // D
  bool ConcealAreaPaths = false;  // E
  bool AllowYmodemG = false;      // G
  bool OfferGoodbye = false;      // H
  bool UserCtlFromLr = false;     // L
  bool ZmodemOptionM = false;     // M
  bool KeepHalfBlock = true;      // Q clears it
  bool TestMode = false;          // T
  bool ShowGoodbyeFile = false;   // W
  CountedString<20> Handshake;    // "bo", or "slow" with S

  HostConfig Host;
  DoorConfig Door;
  CallerInfo Caller;
  DoorUserRecord DoorUser;
  uint64_t DoorUserIndex = 0;  // KESTO.CTL grows past 65,535 callers
  int32_t HostUserNumber = 0;
  AreaTable Areas;
  PacketHeader Header;
  uint16_t InstallationNumber = 0;
  CountedString<20> InstallationName;

  CountedString<80> HomeDir, WorkDir, CommandShell, SearchPath;
  CountedString<80> PkzipPath, PkunzipPath, DszPath, RedirectorPath;
  CountedString<20> ProtocolLetters;

  // Messages in the packet built this run, kept for the log line of a later attempt.
  uint16_t TotalBagged = 0;
  // The packet bagged this run is a QWK packet (the caller's choice when it was bagged).
  bool BaggedQwk = false;
  // A caller's archive has been expanded into the work directory this run.
  bool ArchiveExpanded = false;
  // PacketName.MSG and .RDR as the door left them after PKZIP ran: a later attempt sends the
  // archive only while it is still the door's (valid flags false: none made).
  bool PacketStampValid = false, ArchiveStampValid = false;
  FileStamp PacketStamp, ArchiveStamp;

  // The session's open files; shutdown closes them all.
  PacketFile Packet;
  RecordFile DoorUserFile{DoorUserRecord::kEncodedLength};
  TextWriter Log;
  TextReader TextSlot;   // configuration files, GTMDIR.BBS, good-bye file
  TextReader ReplySlot;  // the reply packet
  TextReader HelpSlot;   // the help file

  // Key input, the line editor and the carrier watch over the fields above; the session
  // installs its output, its flush before a key wait and its carrier-loss shutdown.
  CallerTerminal Terminal;

  // Opens a board text file (KESTO.CNF, GTMDIR.BBS, KESTO.HLP, GTBYE...) from the home
  // directory, else from the second directory (GT.CNF BB) when the board names one. The
  // failure is the caller's to judge.
  Status OpenBoardText(TextReader& reader, std::string_view name);

  // The modem port GT.CNF configures, over the caller's line.
  SerialPort Port() { return Terminal.Port(); }

  // True when the caller sits at the board's own keyboard.
  bool IsLocal() const { return Terminal.IsLocal(); }

  // For the sysop's line on standard error (the caller's line is standard output), which the
  // entry point writes when the run ends: what the run was doing when a strict operation
  // failed ("open GT.CNF (C:\GT\GT.CNF = /srv/bbs/GT/GT.CNF)"), and why a run that ended
  // with status 0 did not serve the caller (a fatal error's text, too little disk space).
  std::string Doing;
  std::string SysopNote;
  // "NAME (DOS path = host path)", for Doing.
  std::string DescribeFile(std::string_view name, const std::string& dos_path);

  // Output to the caller: held until the door next waits (for a key, a child, a pause, the
  // carrier), then sent as one write; a failure is strict.
  void Write(std::string_view text);
  // Sends the held output now (before a pause or an end); a failure is strict.
  void FlushScreen();
  void WriteLine(std::string_view text = {});

  // Writes held-back records of the session's files and the held screen output; called
  // before the door waits for a key or starts a child. A failure is strict.
  void FlushFiles();
  // Closes every file of the session, ignoring failures (shutdown).
  void CloseAllFiles();
};

// Names what the session does until the scope ends; a strict failure inside it leaves the
// description in place for the sysop's line, since the scope is left by unwinding.
class DoingScope {
 public:
  DoingScope(DoorSession& s, std::string doing);
  ~DoingScope();
  DoingScope(const DoingScope&) = delete;
  DoingScope& operator=(const DoingScope&) = delete;

 private:
  DoorSession& s_;
  std::string before_;
  int exceptions_;
};

// Decimal form of a number, as the door writes numbers on screens and in logs.
std::string Decimal(int64_t v);

}  // namespace kesto

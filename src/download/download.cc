#include "download/download.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "msgbase/caller_pointers.h"
#include "session/session_packet.h"
#include "packet/packet_format.h"
#include "session/activity_log.h"
#include "session/door_session.h"
#include "session/packet_choice.h"
#include "session/shutdown.h"
#include "terminal/key_input.h"
#include "terminal/serial_port.h"
#include "transfer/child_program.h"

namespace kesto {

namespace {

// Length of the download question's answer.
constexpr uint8_t kAnswerLength = 7;
// Seconds the caller has to cancel the hang-up after an unattended download.
constexpr int16_t kCountdownSeconds = 60;
// Countdown value that means "cancelled": the caller stays connected.
constexpr int16_t kCountdownCancelled = 255;
// Pause between two polls that saw neither a new second nor a key, in milliseconds.
constexpr int kCountdownPollMs = 10;

// The pieces of one screen text, joined.
std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view p : pieces) text.append(p);
  return text;
}

// Half away from zero, as every figure of the estimate is rounded.
int64_t Round(double v) { return static_cast<int64_t>(std::round(v)); }

// Tenths of a minute as "m.t": 25 -> "2.5", 5 -> "0.5", 0 -> "0.0".
std::string Tenths(int64_t t) {
  std::string digits = Decimal(t);
  if (digits.size() == 1) digits.insert(0, "0");
  digits.insert(digits.size() - 1, ".");
  return digits;
}

// Whole seconds since midnight of one reading of the clock (hundredths cut off).
int32_t WholeSeconds(const LocalTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

std::string RightAligned2(int16_t v) {
  std::string text = Decimal(v);
  if (text.size() < 2) text.insert(0, 2 - text.size(), ' ');
  return text;
}

// The remote transfer, from the question to the judged exit status. Returns false when the
// caller declined (DownloadState is then set). A failed transfer does not return.
bool TransferToCaller(DoorSession& s, const std::string& packet) {
  const bool unattended = s.DoorUser.Unattended != 0;
  s.WriteLine();
  s.WriteLine();
  s.InputBuffer.set_first('Y');
  if (!unattended) s.Port().SendByteDirect(7);
  s.Write(Join({s.AnsiBold, s.AnsiYellow, "Download your new packet [", s.AnsiCyan, "Y/n",
                s.AnsiYellow, "]: ", s.AnsiReset}));
  if (!unattended) {
    InputLineToBuffer(s.Terminal, kAnswerLength);
  } else {
    s.WriteLine("AUTO UNATTENDED DOWNLOAD");
    s.InputBuffer.set_first('Y');
  }
  uint8_t answer = s.InputBuffer.first();
  if (answer != 'Y' && answer != 'y') {
    s.WriteLine();
    s.DownloadState = kBaggedNotDelivered;
    return false;
  }
  ShowTransferBanner(s, TransferDirection::kDownload, packet);
  BeginTransfer(s);
  uint16_t exit_status = RunProtocolDriver(s, TransferArguments(s, "s", packet));
  EndTransfer(s, exit_status);
  return true;
}

// Moves the caller's pointer of every area the packet holds messages from to the last
// message bagged there. Areas not taken, without bagged messages, or not reached because of
// the size limit keep their pointers.
void StoreBaggedPointers(DoorSession& s) {
  for (uint16_t a = 1; a <= s.Areas.AreaCount; ++a) {
    const AreaRecord& r = s.Areas.Record[a];
    if (r.LastRead == -1 || r.FirstRecord >= r.EndRecord) continue;
    s.Write("\xDB\b");
    // The block shows while the caller's record is being changed.
    Strict(StoreCallerPointer(s.env, s.Areas.Dir[a].str(), s.Areas.PointerRecord[a],
                              r.LastBagged, [&s] { s.Write(" \b"); }));
  }
}

// A later attempt sends the archive only while it is the one the door made. One that is
// not (a caller's upload put another in its place, or took it away) is removed and made
// again from the packet, while that is still the door's; otherwise the attempt finds no
// archive.
void CheckArchive(DoorSession& s, const std::string& archive) {
  if (!s.ArchiveStampValid) return;
  FileStamp now;
  if (s.env.StampFile(archive, &now).ok() && now == s.ArchiveStamp) return;
  IgnoreStatus(s.env.DeleteFile(archive));
  s.ArchiveStampValid = false;
  // A QWK packet's members may have been replaced as well: it is not made again.
  if (s.BaggedQwk) return;
  FileStamp packet;
  const std::string msg = s.Door.PacketName.str() + ".MSG";
  if (s.PacketStampValid && s.env.StampFile(msg, &packet).ok() && packet == s.PacketStamp) {
    MakeArchive(s);
  }
}

}  // namespace

void MakeArchive(DoorSession& s) {
  const std::string name = s.Door.PacketName.str();
  IgnoreStatus(s.env.DeleteFile(name + ".RDR"));  // nothing there is the usual case
  RunProgram(s, s.PkzipPath.view(), "-A -O " + name + ".RDR " + name + ".MSG");
  s.PacketStampValid = s.env.StampFile(name + ".MSG", &s.PacketStamp).ok();
  s.ArchiveStampValid = s.env.StampFile(name + ".RDR", &s.ArchiveStamp).ok();
}

void MakeQwkArchive(DoorSession& s, const std::vector<std::string>& members) {
  const std::string archive = QwkFileName(s, ".QWK");
  IgnoreStatus(s.env.DeleteFile(archive));
  std::string tail = "-A -O " + archive;
  for (const std::string& m : members) tail += " " + m;
  RunProgram(s, s.PkzipPath.view(), tail);
  s.PacketStampValid = false;
  s.ArchiveStampValid = s.env.StampFile(archive, &s.ArchiveStamp).ok();
}

void SendPacket(DoorSession& s) {
  const std::string packet =
      s.BaggedQwk ? QwkFileName(s, ".QWK") : s.Door.PacketName.str() + ".RDR";
  CheckArchive(s, packet);

  uint64_t size = 0;
  Status found = s.env.FindFile(packet, &size);
  s.WriteLine(Join({s.AnsiBold, s.AnsiYellow}));
  if (found.ok()) {
    ShowPacketEstimate(s, size);
  } else {
    // The download goes on: the driver then reports the missing file as a failed transfer.
    s.Write(Join({s.AnsiBold, s.AnsiRed, "Dos Error Code: ", Decimal(found.code())}));
    LogLine(s, kLogError, "DOS ERROR " + Decimal(found.code()));
  }

  int transfer_status = 0;
  if (s.IsLocal()) {
    s.WriteLine(s.AnsiReset);
    // The copy's outcome is not examined: a local caller is the sysop, who sees it.
    RunProgram(s, s.CommandShell, Join({"/c copy ", packet, " ", s.Host.LocalDownloadDir}));
  } else if (!TransferToCaller(s, packet)) {
    return;
  }

  s.WriteLine(Join({s.AnsiBold, s.AnsiYellow}));
  LogLine(s, kLogXmit, Decimal(s.TotalBagged) + " messages.");
  if (s.TestMode) {
    transfer_status = 1;
    s.Write("[Test Mode] ");
  }
  if (transfer_status == 0) {
    s.DownloadState = kDownloadDone;
    s.Write("Updating your last read pointers...");
  } else {
    // Nothing needs restoring: the pointer files are written only after a delivery.
    s.DownloadState = kBaggedNotDelivered;
    s.Write("Tranmission failure.  Restoring last read pointers...");
    LogLine(s, kLogError, "Transmission Failure.");
  }

  // The pointers come from the area table: the packet file is not read back, as an upload
  // may have replaced it.
  s.Write(s.AnsiRed);
  if (transfer_status == 0) {
    StoreBaggedPointers(s);
    HangUpCountdown(s);
  }
  s.WriteLine(s.AnsiYellow);
  s.WriteLine();
}

void ShowPacketEstimate(DoorSession& s, uint64_t size) {
  const double bytes = static_cast<double>(size);
  s.Write(Join({s.AnsiBold, s.AnsiYellow, "Packet size is ", s.AnsiCyan}));
  s.Write(Decimal(Round(bytes / 1024)));
  s.Write(Join({"k", s.AnsiYellow, ".  ", s.AnsiCyan}));
  // Characters per second are a tenth of the port speed. A speed of 0 (a speed text that is
  // not a number) gives no estimate to divide by; the time is then shown as 0.0.
  int64_t tenths = 0;
  if (s.Caller.PortSpeed != 0) {
    const double chars_per_second = s.Caller.PortSpeed / 10.0;
    tenths = Round(bytes / chars_per_second / 6);
  }
  s.Write(Tenths(tenths));
  s.Write(Join({s.AnsiYellow, " minutes estimated download time.  ", s.AnsiCyan}));
  s.WriteLine(Join({Decimal(Round(bytes / 128)), s.AnsiYellow, " blocks."}));
}

void HangUpCountdown(DoorSession& s) {
  if (s.DoorUser.Unattended == 0 || !s.OfferGoodbye || s.IsLocal()) return;
  s.WriteLine();
  s.WriteLine();
  s.Port().SendByteDirect(0);
  s.Write(Join({"\b", s.AnsiYellow, "Please [", s.AnsiCyan, "H", s.AnsiYellow,
                "]angup now or [", s.AnsiCyan, "Ctrl-K", s.AnsiYellow,
                "] to Cancel.  Seconds Left: ", s.AnsiCyan, "60"}));

  int16_t seconds_left = kCountdownSeconds;
  int32_t last_second = -1;
  do {
    // A caller whose line is gone (a hang-up or termination signal, or the input ended with
    // nothing left in it) can neither hang up nor cancel: carrier loss, without the wait.
    if (s.line.Gone()) CarrierLost(s);
    bool changed = false;
    if (WholeSeconds(s.env.Now()) != last_second) {
      --seconds_left;
      s.Write("\b\b" + RightAligned2(seconds_left));
      last_second = WholeSeconds(s.env.Now());
      changed = true;
    }
    switch (s.Port().PeekReceivedByte()) {
      case 3:   // Ctrl-C
      case 11:  // Ctrl-K
      case 24:  // Ctrl-X, also what a cancelled protocol leaves behind
        seconds_left = kCountdownCancelled;
        changed = true;
        break;
      case 'H':
      case 'h':
        seconds_left = 0;
        changed = true;
        break;
      default:
        break;
    }
    if (!changed) s.env.Pause(kCountdownPollMs);
  } while (seconds_left != 0 && seconds_left != kCountdownCancelled);

  if (seconds_left == kCountdownCancelled) return;
  s.WriteLine();
  s.WriteLine();
  s.InputBuffer.set_first('G');
  s.ShowGoodbyeFile = false;
  Shutdown(s);
}

}  // namespace kesto

#include "reply/upload.h"

#include <cstdint>
#include <string>

#include "reply/reply_import.h"
#include "session/activity_log.h"
#include "session/door_session.h"
#include "transfer/child_program.h"

namespace kesto {

namespace {

// Brings PacketName.PCK into the work directory: a copy from the local upload directory for
// a caller at the board's keyboard, a receive over the line for everyone else. A failed
// receive ends the session in EndTransfer.
void BringPacketIn(DoorSession& s, const std::string& pck) {
  if (s.IsLocal()) {
    RunProgram(s, s.CommandShell.view(),
               "/c copy " + s.Host.LocalUploadDir.str() + "\\" + pck + " " + pck);
    return;
  }
  ShowTransferBanner(s, TransferDirection::kUpload);
  BeginTransfer(s);
  uint8_t protocol = s.DoorUser.Protocol;
  if (protocol == 'Y' || protocol == 'y') s.ProtocolLetters = "c";
  uint16_t status = RunProtocolDriver(s, TransferArguments(s, "r", pck));
  EndTransfer(s, status);
}

}  // namespace

void UploadPacket(DoorSession& s) {
  const std::string pck = s.Door.PacketName.str() + ".PCK";
  BringPacketIn(s, pck);
  s.WriteLine();
  s.Write(s.AnsiBold.str() + s.AnsiYellow.str() +
          "Decompressing your uploaded packet at this time...");
  uint64_t size = 0;
  if (!s.env.FindFile(pck, &size).ok()) {
    s.WriteLine(s.AnsiRed.str() + "  No message packet found..." + s.AnsiCyan.str());
    s.WriteLine();
    return;
  }
  s.WriteLine(s.AnsiReset.str());
  uint16_t error = RunProgram(s, s.PkunzipPath.view(), "-O " + pck);
  if (error != 0) {
    s.Write(s.AnsiBold.str() + s.AnsiRed.str() + "Dos Error Code: " + Decimal(error));
    LogLine(s, kLogError, "DOS ERROR " + Decimal(error));
  }
  s.WriteLine(s.AnsiBold.str() + s.AnsiYellow.str());
  // A missing .BAG (not in the archive, or the archive was bad) is not reported.
  if (s.ReplySlot.Open(s.env, s.Door.PacketName.str() + ".BAG").ok()) ImportReplies(s);
  s.ReplySlot.Close();
  s.WriteLine();
}

}  // namespace kesto

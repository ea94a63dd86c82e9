#include "reply/upload.h"

#include <cstdint>
#include <string>
#include <vector>

#include "reply/own_replies.h"
#include "reply/qwk_replies.h"
#include "reply/reply_import.h"
#include "session/activity_log.h"
#include "session/disk_check.h"
#include "session/door_session.h"
#include "session/packet_choice.h"
#include "transfer/child_program.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

// The QWKE offline configuration a reader's reply packet may hold.
constexpr char kTodoorName[] = "TODOOR.EXT";

// Brings PacketName.PCK into the work directory: a copy from the local upload directory for
// a caller at the board's keyboard, a receive over the line for everyone else. A failed
// receive ends the session in EndTransfer.
void BringPacketIn(DoorSession& s, const std::string& pck) {
  if (s.IsLocal()) {
    RunProgram(s, s.CommandShell.view(),
               "/c copy " + s.Host.LocalUploadDir.str() + "\\" + pck + " " + pck);
    return;
  }
  ShowTransferBanner(s, TransferDirection::kUpload, pck);
  BeginTransfer(s);
  uint8_t protocol = s.DoorUser.Protocol;
  if (protocol == 'Y' || protocol == 'y') s.ProtocolLetters = "c";
  uint16_t status = RunProtocolDriver(s, TransferArguments(s, "r", pck));
  EndTransfer(s, status);
}

// Removes what the caller's archive brought into the work directory: every entry that was
// not there before the expansion, or that the expansion changed, except the reply packet
// when it is a plain file. So nothing of the caller's stays to be run or mistaken for the
// door's own files (a changed PacketName.MSG or .RDR is gone and made again when needed).
// The door keeps no link or directory there, so every one goes whatever its stamp: a link
// is removed itself, never what it points at, and a directory with all it holds.
void RemoveWhatArchiveBrought(DoorSession& s, const std::vector<DirEntry>& before,
                              const std::vector<std::string>& kept_names) {
  const std::string dir = s.WorkDir.str();
  std::vector<DirEntry> after;
  IgnoreStatus(s.env.ListDir(dir, &after));
  for (const DirEntry& e : after) {
    bool kept = false;
    if (e.stamp.regular) {
      for (const DirEntry& b : before) {
        if (b.name == e.name && b.stamp == e.stamp) kept = true;
      }
      for (const std::string& name : kept_names) {
        if (AsciiUpper(e.name) == AsciiUpper(name)) kept = true;
      }
    }
    if (!kept) IgnoreStatus(s.env.RemoveTree(dir + "\\" + e.name));
  }
}

}  // namespace

void UploadPacket(DoorSession& s) {
  // A caller who takes QWK sends ID.REP, which holds ID.MSG (and TODOOR.EXT); its replies
  // are made into PacketName.BAG for the import.
  const bool qwk = QwkChosen(s);
  const std::string pck = qwk ? QwkFileName(s, ".REP") : s.Door.PacketName.str() + ".PCK";
  const std::string bag = s.Door.PacketName.str() + ".BAG";
  const std::string msg = QwkFileName(s, ".MSG");
  const std::vector<std::string> kept =
      qwk ? std::vector<std::string>{msg, kTodoorName} : std::vector<std::string>{bag};
  // An earlier upload's files never stand in for this one's.
  IgnoreStatus(s.env.DeleteFile(pck));
  IgnoreStatus(s.env.DeleteFile(bag));
  if (qwk) {
    for (const std::string& name : kept) IgnoreStatus(s.env.DeleteFile(name));
    // A QWK ID that is also the packet name makes ID.MSG the door's own packet file, just
    // removed: it is made anew from memory before the next bagging.
    if (AsciiUpper(msg) == AsciiUpper(s.Door.PacketName.str() + ".MSG")) {
      s.ArchiveExpanded = true;
    }
  }
  // Start-up's free-space check again: a caller's upload never fills the drive under this
  // run or another node's.
  if (!EnoughDiskSpace(s)) return;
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
  std::vector<DirEntry> before;
  IgnoreStatus(s.env.ListDir(s.WorkDir.str(), &before));
  s.ArchiveExpanded = true;
  uint16_t error = RunProgram(s, s.PkunzipPath.view(), "-O " + pck);
  RemoveWhatArchiveBrought(s, before, kept);
  if (error != 0) {
    s.Write(s.AnsiBold.str() + s.AnsiRed.str() + "Dos Error Code: " + Decimal(error));
    LogLine(s, kLogError, "DOS ERROR " + Decimal(error));
  }
  s.WriteLine(s.AnsiBold.str() + s.AnsiYellow.str());
  // A missing .BAG (not in the archive, or the archive was bad) is not reported.
  std::vector<std::pair<int, int32_t>> ends;
  if (qwk && EnoughDiskSpace(s)) {
    std::string problem;
    std::vector<int> areas;
    if (WriteQwkReplies(s, msg, kTodoorName, bag, &areas, &problem)) {
      ends = AreaEnds(s, areas);
    } else if (!problem.empty()) {
      // What is wrong is the caller's bytes: not shown, only that nothing was taken.
      s.WriteLine("\a" + s.AnsiBold.str() + s.AnsiRed.str() +
                  "** Your reply packet is damaged: nothing was imported **" +
                  s.AnsiYellow.str());
    }
    // The caller's file may carry the name of the door's own packet: it goes at once.
    IgnoreStatus(s.env.DeleteFile(msg));
  }
  if (EnoughDiskSpace(s) && s.ReplySlot.Open(s.env, bag).ok()) {
    ImportReplies(s);
    if (qwk) PassOverOwnReplies(s, ends);
  }
  IgnoreStatus(s.ReplySlot.Close());
  s.WriteLine();
}

}  // namespace kesto

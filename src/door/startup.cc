/*
 * Brings a session from nothing to the first menu, in an order where steps feed later ones. GT.CNF
 * gives the node name for the work directory, KESTO.CNF gives the packet's name and the limits,
 * and the drop file gives the caller whose level filters the areas. The packet file is created
 * before the area list is read, since area records are appended to it as they are found. Strict
 * steps and fatal errors end the run here, before the menu is shown.
 */
#include "door/startup.h"

#include <string>

#include "door/area_table.h"
#include "door/configuration.h"
#include "door/drop_file.h"
#include "door/program_search.h"
#include "door/work_directory.h"
#include "platform/ascii.h"
#include "session/activity_log.h"
#include "session/door_session.h"
#include "session/door_user_file.h"
#include "terminal/key_input.h"
#include "session/session_packet.h"

namespace kesto {

namespace {

// The version comes from the build (the project's one version number).
constexpr std::string_view kBanner = "KESTO Mail Packet Door " KESTO_VERSION " for Linux";

// An unset variable and an empty one both come back as an empty string.
std::string Var(DoorSession& s, const std::string& name) {
  std::string v;
  if (!s.env.GetVar(name, &v)) v.clear();
  return v;
}

void ReadSwitches(DoorSession& s) {
  // The defaults are set before the arguments are looked at, so a run without arguments still has
  // defined switches. Q works the other way round from the rest: it turns off KeepHalfBlock, which
  // starts on.
  s.UseRedirector = s.ConcealAreaPaths = s.AllowYmodemG = s.OfferGoodbye = false;
  s.UserCtlFromLr = s.ZmodemOptionM = s.TestMode = s.ShowGoodbyeFile = false;
  s.KeepHalfBlock = true;
  s.Handshake = "bo";
  if (s.Args.empty()) return;
  // Only the first argument holds switches, read letter by letter in either case: "eh" sets
  // ConcealAreaPaths and OfferGoodbye. Unknown letters are ignored. The second argument is left to
  // EnterWorkDir, as a suffix.
  for (char c : AsciiUpper(s.Args[0])) {
    switch (c) {
      case 'D': s.UseRedirector = true; break;
      case 'E': s.ConcealAreaPaths = true; break;
      case 'G': s.AllowYmodemG = true; break;
      case 'H': s.OfferGoodbye = true; break;
      case 'L': s.UserCtlFromLr = true; break;
      case 'M': s.ZmodemOptionM = true; break;
      case 'Q': s.KeepHalfBlock = false; break;
      case 'S': s.Handshake = "slow"; break;
      case 'T': s.TestMode = true; break;
      case 'W': s.ShowGoodbyeFile = true; break;
      default: break;
    }
  }
}

void ReadAreaList(DoorSession& s) {
  TextReader& list = s.TextSlot;
  if (!s.OpenBoardText(list, "GTMDIR.BBS").ok()) {
    FatalError(s, "Cannot find GTMDIR.BBS");
  }
  BuildAreaTable(s);
  // TextSlot is shared by the readers of start-up, so the list is closed once the table is built.
  Strict(list.Close());
  // The cast loses nothing: BuildAreaTable adds no area once the count has reached 255.
  s.Header.AreaCount = static_cast<uint8_t>(s.Areas.AreaCount);
  WriteHeader(s, s.Header);
  s.WriteLine(s.AnsiYellow.str() + "  Complete.");
  s.WriteLine(s.AnsiReset.str() + std::string(kBanner));
  s.WriteLine();
}

}  // namespace

void StartUp(DoorSession& s) {
  s.Write("\x1b[2J");
  s.DownloadState = kNothingBagged;
  RefreshStamps(s);

  s.CommandShell = Var(s, "COMSPEC");
  std::string gtpath;
  // HomeDir ends in "\" either way, so file names are appended to it directly: a GTPATH of C:\GT
  // gives C:\GT\KESTO.LOG, an unset one gives \KESTO.LOG.
  s.HomeDir = s.env.GetVar("GTPATH", &gtpath) ? gtpath + "\\" : std::string("\\");

  // A log that can be neither opened nor created ends the run at the next strict operation.
  // Only a log that does not exist is created: one that exists but fails to open or read is
  // the sysop's record and is never replaced by an empty one.
  const std::string log_name = s.HomeDir.str() + "KESTO.LOG";
  // The result is held in log_status and tested by Strict further down, inside the DoingScope that
  // describes the log.
  Status log_status = s.Log.OpenAppend(s.env, log_name);
  uint64_t log_size = 0;
  if (log_status.code() == kDosFileNotFound &&
      s.env.FindFile(log_name, &log_size).code() == kDosFileNotFound) {
    log_status = s.Log.Create(s.env, log_name);
    if (log_status.ok()) log_status = s.Log.WriteLine("KESTO LOG FILE");
    if (log_status.ok()) log_status = s.Log.WriteLine("");
    if (log_status.ok()) log_status = s.Log.Flush();
  }

  ReadSwitches(s);
  {
    DoingScope doing(s, "open " + s.DescribeFile("KESTO.LOG", log_name));
    Strict(log_status);
  }
  {
    DoingScope doing(s, "read " + s.DescribeFile("GT.CNF", s.HomeDir.str() + "GT.CNF"));
    ReadHostConfig(s);
  }
  {
    DoingScope doing(s, "enter the node's work directory");
    // Needs Host.NodeName from GT.CNF, so it cannot move above ReadHostConfig.
    EnterWorkDir(s);
  }

  FindPrograms(s);

  {
    DoingScope doing(s, "read " + s.DescribeFile("KESTO.CNF", s.HomeDir.str() + "KESTO.CNF"));
    ReadDoorConfig(s);
  }
  // FindOnPath searches s.SearchPath, which FindPrograms has just filled from PATH.
  if (s.UseRedirector) s.RedirectorPath = FindOnPath(s, "DWREDIR.COM");

  // BuildAreaTable counts up from this value and uses it as the index of the next area, so it must
  // be zero before the list is read.
  s.Areas.AreaCount = 0;
  s.Header.FormatMark1 = 20;
  s.Header.Marker = 0x1A;

  {
    DoingScope doing(s, "read the drop file " +
                            s.DescribeFile("GTUSER.BBS", s.HomeDir.str() + "GTUSER.BBS"));
    ReadDropFile(s);
  }
  CheckCarrier(s.Terminal);
  s.FlushScreen();  // the Standby line shows while the caller's record and areas are read
  {
    const std::string packet = s.Door.PacketName.str() + ".MSG";
    DoingScope doing(s, "create the packet file " +
                            s.DescribeFile(packet, s.WorkDir.str() + "\\" + packet));
    // Needs PacketName from KESTO.CNF, and must come before ReadAreaList, which appends the area
    // records to this file.
    CreatePacket(s);
  }
  {
    DoingScope doing(s, "read or write the door user file KESTO.CTL (or USER.CTL)");
    LookUpDoorUser(s);
  }
  {
    DoingScope doing(s, "read the area list GTMDIR.BBS or an area's message files");
    ReadAreaList(s);
  }

  // The board's limit caps the caller's: with a board limit of 100, a caller's 250 becomes 100
  // while 50 stays. A board value of 32768 or more is negative as 16 signed bits and replaces the
  // caller's number whatever that is. LookUpDoorUser has to run first, or there is no caller's
  // number to compare.
  int16_t board_max = static_cast<int16_t>(s.Door.MaxPerArea);
  if (board_max < 0 || s.Door.MaxPerArea < s.DoorUser.MaxPerArea) {
    s.DoorUser.MaxPerArea = s.Door.MaxPerArea;
  }

  s.Write(s.AnsiBold.str() + s.AnsiYellow.str());
  s.InstallationName = "0";
  s.InstallationNumber = 0;
  if (s.Caller.Sysop) {
    s.WriteLine(s.AnsiRed.str() + "Sysop Authorities Acknowledged." + s.AnsiYellow.str());
    s.WriteLine();
  }

  ComputeTimeLeft(s);
  s.WriteLine(s.AnsiYellow.str() + "  Time Left: " + s.AnsiCyan.str() + Decimal(s.TimeLeft) +
              " min");
  s.WriteLine();
  if (s.TestMode) {
    s.WriteLine("\x1b[1;5;31mTEST MODE\x1b[0m");
    s.WriteLine();
  }

  LogLine(s, kLogIn, s.Caller.Name.view());

  s.Header.InstallationNumber = s.InstallationNumber;
  {
    DoingScope doing(s, "write the packet file");
    // The header was first written by ReadAreaList with the area count; this second write brings
    // in the installation number set since then.
    WriteHeader(s, s.Header);
  }

  if (s.FirstVisit) {
    s.WriteLine(s.AnsiReset.str() +
                "This is your first time in this door. Before uploading or downloading");
    s.WriteLine("any packets, be sure to set your protocol via the  [C]onfig  command.");
    s.WriteLine();
  }
}

}  // namespace kesto

#include "door/startup.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "session/session_packet.h"
#include "session/activity_log.h"
#include "door/area_table.h"
#include "session/door_session.h"
#include "session/door_user_file.h"
#include "session/key_input.h"
#include "util/dos_number.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

constexpr std::string_view kBanner = "KESTO Mail Packet Door 1.0 for Linux";

std::string Var(DoorSession& s, const std::string& name) {
  std::string v;
  if (!s.env.GetVar(name, &v)) v.clear();
  return v;
}

// A GT.CNF string value: the line cut to the field's capacity, then the key and its
// separator removed.
template <size_t N>
void SetConfigString(CountedString<N>& field, const std::string& line) {
  std::string cut = line.substr(0, N);
  field = cut.size() > 3 ? cut.substr(3) : std::string();
}

uint8_t ColourValue(const std::string& value) {
  int32_t v = 0;
  if (!ParseDosNumber(value, &v)) return 7;
  return static_cast<uint8_t>(v);
}

void ReadSwitches(DoorSession& s) {
  s.UseRedirector = s.ConcealAreaPaths = s.AllowYmodemG = s.OfferGoodbye = false;
  s.UserCtlFromLr = s.ZmodemOptionM = s.TestMode = s.ShowGoodbyeFile = false;
  s.KeepHalfBlock = true;
  s.Handshake = "bo";
  if (s.Args.empty()) return;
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

void ReadHostConfig(DoorSession& s) {
  TextReader& cnf = s.TextSlot;
  Strict(cnf.Open(s.env, s.HomeDir.str() + "GT.CNF"));
  s.Header.CreatedText = s.DateText.str() + " " + s.TimeText.str();
  HostConfig& h = s.Host;
  bool has_bb = false;
  std::string bb_value;
  std::string ln_value;
  bool has_ln = false;
  std::string line;
  do {
    Strict(cnf.ReadLine(&line));
    s.InputBuffer = line;
    if (line.size() < 2) continue;
    std::string key = line.substr(0, 2);
    std::string value = line.size() > 3 ? line.substr(3) : std::string();
    if (key == "CM") {
      h.ComPortText = value;
      h.ComPort = static_cast<uint16_t>(DosNumber32(value));
    } else if (key == "WB") { h.WB = ColourValue(value);
    } else if (key == "WF") { h.WF = ColourValue(value);
    } else if (key == "DV") { h.DV = ColourValue(value);
    } else if (key == "DU") { h.DU = ColourValue(value);
    } else if (key == "HB") { h.HB = ColourValue(value);
    } else if (key == "HF") { h.HF = ColourValue(value);
    } else if (key == "OB") { h.OB = ColourValue(value);
    } else if (key == "OF") { h.OF = ColourValue(value);
    } else if (key == "BG") { h.BG = ColourValue(value);
    } else if (key == "FG") { h.FG = ColourValue(value);
    } else if (key == "BB") {
      CountedString<80> v;
      SetConfigString(v, line);
      bb_value = v.str();
      has_bb = true;
    } else if (key == "TP") { SetConfigString(h.LocalDownloadDir, line);
    } else if (key == "UP") { SetConfigString(h.LocalUploadDir, line);
    } else if (key == "LN") {
      CountedString<80> v;
      SetConfigString(v, line);
      ln_value = v.str();
      has_ln = true;
    } else if (key == "LR") { SetConfigString(h.UserCtlDir, line);
    }
  } while (!cnf.AtEnd());
  Strict(cnf.Close());

  if (has_bb) {
    std::string alt = bb_value + "\\";
    h.AltDir = alt == "\\" ? s.HomeDir.str() : alt;
  }
  int32_t node = 0;
  h.NodeName = (has_ln && ParseDosNumber(ln_value, &node)) ? ln_value : std::string("NUL");

  s.Header.ColourW = h.WF;
  s.Header.ColourD = h.DU;
  s.Header.ColourO = h.OF;
  s.Header.ColourH = h.HF;
  s.Header.ColourText = h.FG;
}

void EnterWorkDir(DoorSession& s) {
  std::string work = "\\KS$WORK$." + s.Host.NodeName.str();
  if (s.Args.size() == 2) work += s.Args[1];
  s.WorkDir = work;
  if (s.env.ChangeDir(s.WorkDir.str()).ok()) return;
  if (!s.env.MakeDir(s.WorkDir.str()).ok()) {
    FatalError(s, "Unable to create directory -- " + s.WorkDir.str());
  }
  Strict(s.env.ChangeDir(s.WorkDir.str()));
}

// The directories of the search path: ";" separates them, and so does ":" as on POSIX hosts,
// except the ":" right after a single drive letter.
std::vector<std::string> PathDirectories(std::string_view path) {
  std::vector<std::string> dirs;
  std::string current;
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    bool drive_colon = c == ':' && current.size() == 1 &&
                       ((current[0] >= 'A' && current[0] <= 'Z') ||
                        (current[0] >= 'a' && current[0] <= 'z'));
    if (c == ';' || (c == ':' && !drive_colon)) {
      if (!current.empty()) dirs.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) dirs.push_back(current);
  return dirs;
}

void ReadDoorConfig(DoorSession& s) {
  TextReader& cnf = s.TextSlot;
  if (!s.OpenBoardText(cnf, "KESTO.CNF").ok()) {
    FatalError(s, "Cannot Find KESTO.CNF Configuration File");
  }
  auto value = [&]() {
    std::string line;
    Strict(cnf.ReadLine(&line));
    s.InputBuffer = line;
    size_t blank = line.find(' ');
    return blank == std::string::npos ? line : line.substr(0, blank);
  };
  s.Door.PacketName = AsciiUpper(value());
  s.Header.FormatMark2 = 16;
  s.Header.ProgramName = "KESTO";

  std::string board = value().substr(0, 31);
  std::replace(board.begin(), board.end(), '_', ' ');
  s.Door.BoardName = board;
  s.Header.BoardName = board;

  int32_t max_per_area = 0;
  s.Door.MaxPerArea =
      ParseDosNumber(value(), &max_per_area) ? static_cast<uint16_t>(max_per_area) : 100;
  s.Door.MinFreeK = DosNumber32(value());

  int64_t free_bytes = s.env.FreeBytes();
  // Today's disks hold more than 2^31 K; such a drive has room, whatever the sign of 32 bits.
  int64_t free_k = free_bytes / 1024;
  if (free_k > INT32_MAX) free_k = INT32_MAX;
  if (static_cast<int32_t>(free_k) < s.Door.MinFreeK) {
    s.WriteLine();
    s.WriteLine(s.AnsiReset.str() + "\aDisk space is currently too low to run this door.");
    s.WriteLine();
    EndRun();
  }
  Strict(cnf.Close());
}

void ReadDropFile(DoorSession& s) {
  TextReader& drop = s.TextSlot;
  Strict(drop.Open(s.env, s.HomeDir.str() + "GTUSER.BBS"));
  std::string line;
  Strict(drop.ReadLine(&line));
  Strict(drop.Close());
  s.InputBuffer = line;

  if (line.find("NOANSI") != std::string::npos) {
    s.AnsiEnabled = false;
    s.AnsiYellow.Clear();
    s.AnsiCyan.Clear();
    s.AnsiRed.Clear();
    s.AnsiBold.Clear();
    s.AnsiReset.Clear();
  } else {
    s.AnsiEnabled = true;
    s.AnsiYellow = "\x1b[33m";
    s.AnsiCyan = "\x1b[36m";
    s.AnsiRed = "\x1b[31m";
    s.AnsiBold = "\x1b[1m";
    s.AnsiReset = "\x1b[0m";
  }

  CallerInfo& c = s.Caller;
  c.Level = line.empty() ? '\0' : line[0];
  NextWord(s);
  std::string first = NextWord(s);
  std::string last = NextWord(s);
  std::string name = (first + " " + last).substr(0, 31);
  if (!name.empty() && name.back() == ';') name.erase(name.size() - std::min<size_t>(2, name.size()));
  c.Name = name;
  s.Header.CallerName = name;
  s.Write(s.AnsiReset.str() + s.AnsiBold.str() + s.AnsiYellow.str() + "Standby, " +
          s.AnsiCyan.str() + c.Name.str() + s.AnsiYellow.str() +
          ".  Initializing Mail Pack Door..." + s.AnsiCyan.str());

  c.Sysop = NextWord(s).find("SY") != std::string::npos;

  std::string speed = NextWord(s);
  if (speed == "LOCAL") {
    c.ConnectText = c.PortSpeedText = "LOCAL";
    c.ConnectSpeed = c.PortSpeed = 2400;
  } else {
    size_t comma = speed.find(',');
    if (comma != std::string::npos) {
      c.PortSpeedText = speed.substr(comma + 1, 6);
      c.ConnectText = speed.substr(0, comma);
    } else {
      c.ConnectText = c.PortSpeedText = speed;
    }
    c.ConnectSpeed = static_cast<uint16_t>(DosNumber32(c.ConnectText.view()));
    c.PortSpeed = static_cast<uint16_t>(DosNumber32(c.PortSpeedText.view()));
  }

  NextWord(s);
  // A field written with a leading blank (an hour padded with a blank) is skipped whole.
  if (s.InputBuffer.size() > 0 && s.InputBuffer.view()[0] == ' ') {
    s.InputBuffer = s.InputBuffer.view().substr(1);
  }
  NextWord(s);

  int16_t a = DosNumber16(NextWord(s));
  int16_t b = DosNumber16(NextWord(s));
  c.TimeAllowed = std::min(a, b);

  std::string rest = s.InputBuffer.str();
  std::string logon = (!rest.empty() && rest[0] == ' ') ? rest.substr(0, 5) : rest;
  auto piece = [&](size_t from, size_t n) {
    return from < logon.size() ? logon.substr(from, n) : std::string();
  };
  c.LogonMinutes =
      static_cast<int16_t>(DosNumber32(piece(0, 2)) * 60 + DosNumber32(piece(3, 2)));
}

void ReadAreaList(DoorSession& s) {
  TextReader& list = s.TextSlot;
  if (!s.OpenBoardText(list, "GTMDIR.BBS").ok()) {
    FatalError(s, "Cannot find GTMDIR.BBS");
  }
  BuildAreaTable(s);
  Strict(list.Close());
  s.Header.AreaCount = static_cast<uint8_t>(s.Areas.AreaCount);
  WriteHeader(s, s.Header);
  s.WriteLine(s.AnsiYellow.str() + "  Complete.");
  s.WriteLine(s.AnsiReset.str() + std::string(kBanner));
  s.WriteLine();
}

}  // namespace

std::string NextWord(DoorSession& s) {
  std::string_view buffer = s.InputBuffer.view();
  size_t blank = buffer.find(' ');
  if (blank == std::string_view::npos) return std::string();
  std::string field(buffer.substr(0, blank));
  s.InputBuffer = std::string(buffer.substr(blank + 1));
  return field;
}

// The current directory (the work directory) is never searched: it holds what callers send.
std::string SearchPathFor(DoorSession& s, const std::string& name) {
  for (const std::string& dir : PathDirectories(s.SearchPath.view())) {
    char last = dir.back();
    std::string candidate = dir + ((last == ':' || last == '\\') ? "" : "\\") + name;
    if (s.env.ProgramExists(candidate)) return candidate;
  }
  return std::string();
}

std::string FindOnPath(DoorSession& s, const std::string& name) {
  std::string found = SearchPathFor(s, name);
  if (found.empty()) FatalError(s, "Cannot find " + name + " in DOS Path");
  return found;
}

void StartUp(DoorSession& s) {
  s.Write("\x1b[2J");
  s.DownloadState = kNothingBagged;
  RefreshStamps(s);

  s.CommandShell = Var(s, "COMSPEC");
  std::string gtpath;
  s.HomeDir = s.env.GetVar("GTPATH", &gtpath) ? gtpath + "\\" : std::string("\\");

  // A log that can be neither opened nor created ends the run at the next strict operation.
  // Only a log that does not exist is created: one that exists but fails to open or read is
  // the sysop's record and is never replaced by an empty one.
  const std::string log_name = s.HomeDir.str() + "KESTO.LOG";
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
  Strict(log_status);
  ReadHostConfig(s);
  EnterWorkDir(s);

  s.SearchPath = Var(s, "PATH");
  s.PkzipPath = FindOnPath(s, "PKZIP.EXE");
  s.PkunzipPath = FindOnPath(s, "PKUNZIP.EXE");
  s.DszPath = SearchPathFor(s, "DSZ.EXE");
  if (s.DszPath.empty()) s.DszPath = FindOnPath(s, "DSZ.COM");

  ReadDoorConfig(s);
  if (s.UseRedirector) s.RedirectorPath = FindOnPath(s, "DWREDIR.COM");

  s.Areas.AreaCount = 0;
  s.Header.FormatMark1 = 20;
  s.Header.Marker = 0x1A;

  ReadDropFile(s);
  CheckCarrier(s);
  CreatePacket(s);
  LookUpDoorUser(s);
  ReadAreaList(s);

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
  WriteHeader(s, s.Header);

  if (s.FirstVisit) {
    s.WriteLine(s.AnsiReset.str() +
                "This is your first time in this door. Before uploading or downloading");
    s.WriteLine("any packets, be sure to set your protocol via the  [C]onfig  command.");
    s.WriteLine();
  }
}

}  // namespace kesto

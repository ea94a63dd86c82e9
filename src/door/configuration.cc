/*
 * Turns the two configuration files into settings and copies what the packet needs into its
 * header. HostConfigReader collects GT.CNF line by line, and its Finish settles the values that
 * depend on a fallback; KESTO.CNF is read by position instead of by key. Both readers borrow the
 * session's TextSlot and close it again, so neither may run while another file is open there.
 * ReadHostConfig goes first in start-up, because the node name it yields is part of the work
 * directory's name.
 */
#include "door/configuration.h"

#include <algorithm>

#include "session/disk_check.h"
#include "platform/ascii.h"
#include "qwk/qwk_fields.h"
#include "session/activity_log.h"
#include "session/door_session.h"
#include "util/dos_number.h"

namespace kesto {

namespace {

// A GT.CNF string value: the line cut to the field's capacity, then the key and its
// separator removed.
template <size_t N>
void SetConfigString(CountedString<N>& field, std::string_view line) {
  // The cut comes before the three leading characters are removed, so a value keeps at most N - 3
  // characters: 77 for an 80-character field.
  std::string_view cut = line.substr(0, N);
  field = cut.size() > 3 ? std::string(cut.substr(3)) : std::string();
}

uint8_t ColourValue(std::string_view value) {
  int32_t v = 0;
  // Text that is no number gives 7. A number keeps only its low 8 bits, so 256 gives 0.
  if (!ParseDosNumber(value, &v)) return 7;
  return static_cast<uint8_t>(v);
}

// The text of a KESTO.CNF line before its first blank.
std::string FirstField(const std::string& line) {
  size_t blank = line.find(' ');
  return blank == std::string::npos ? line : line.substr(0, blank);
}

}  // namespace

void HostConfigReader::AddLine(std::string_view line) {
  if (line.size() < 2) return;
  std::string_view key = line.substr(0, 2);
  // The character at index 2 is skipped whatever it is, so "CM=1" and "CM 1" both give "1".
  std::string_view value = line.size() > 3 ? line.substr(3) : std::string_view();
  HostConfig& h = host_;
  if (key == "CM") {
    h.ComPortText = std::string(value);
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
    bb_value_ = v.str();
    has_bb_ = true;
  } else if (key == "TP") { SetConfigString(h.LocalDownloadDir, line);
  } else if (key == "UP") { SetConfigString(h.LocalUploadDir, line);
  } else if (key == "LN") {
    CountedString<80> v;
    SetConfigString(v, line);
    ln_value_ = v.str();
    has_ln_ = true;
  } else if (key == "LR") { SetConfigString(h.UserCtlDir, line);
  } else if (key == "SN") { SetConfigString(h.SysopName, line);
  }
}

HostConfig HostConfigReader::Finish(std::string_view home_dir) const {
  HostConfig h = host_;
  if (has_bb_) {
    // The value gets its trailing "\" here. An empty one would come out as the bare root, so
    // home_dir takes its place; without a BB line AltDir keeps its default.
    std::string alt = bb_value_ + "\\";
    h.AltDir = alt == "\\" ? std::string(home_dir) : alt;
  }
  int32_t node = 0;
  // The LN value must parse as a number but is kept as the text written, so leading zeros survive.
  // Otherwise the node is NUL, and EnterWorkDir builds its directory name from that.
  h.NodeName = (has_ln_ && ParseDosNumber(ln_value_, &node)) ? ln_value_ : std::string("NUL");
  return h;
}

DoorConfig ParseDoorConfig(const std::array<std::string, 4>& lines) {
  DoorConfig d;
  d.PacketName = AsciiUpper(FirstField(lines[0]));
  // A blank ends the field, so a board name spells its blanks as underscores: "Night_Owl since"
  // gives "Night Owl".
  std::string board = FirstField(lines[1]).substr(0, 31);
  std::replace(board.begin(), board.end(), '_', ' ');
  d.BoardName = board;
  int32_t max_per_area = 0;
  d.MaxPerArea =
      ParseDosNumber(FirstField(lines[2]), &max_per_area) ? static_cast<uint16_t>(max_per_area)
                                                          : 100;
  d.MinFreeK = DosNumber32(FirstField(lines[3]));
  return d;
}

std::string ParseQwkId(const std::string& line) {
  const std::string id = AsciiUpper(FirstField(line));
  return QwkBbsIdProblem(id).empty() ? id : std::string();
}

void ReadHostConfig(DoorSession& s) {
  TextReader& cnf = s.TextSlot;
  Strict(cnf.Open(s.env, s.HomeDir.str() + "GT.CNF"));
  s.Header.CreatedText = s.DateText.str() + " " + s.TimeText.str();
  HostConfigReader reader;
  std::string line;
  do {
    Strict(cnf.ReadLine(&line));
    reader.AddLine(line);
  } while (!cnf.AtEnd());
  Strict(cnf.Close());

  s.Host = reader.Finish(s.HomeDir.view());
  // These are the foregrounds only. For newer-style packets CompleteHeader adds 16 times the
  // matching background to a copy of the header: foreground 14 on background 1 goes out as 30.
  s.Header.ColourW = s.Host.WF;
  s.Header.ColourD = s.Host.DU;
  s.Header.ColourO = s.Host.OF;
  s.Header.ColourH = s.Host.HF;
  s.Header.ColourText = s.Host.FG;
}

void ReadDoorConfig(DoorSession& s) {
  TextReader& cnf = s.TextSlot;
  if (!s.OpenBoardText(cnf, "KESTO.CNF").ok()) {
    FatalError(s, "Cannot Find KESTO.CNF Configuration File");
  }
  std::array<std::string, 4> lines;
  for (std::string& line : lines) Strict(cnf.ReadLine(&line));
  s.Door = ParseDoorConfig(lines);
  // A fifth line turns on QWK packets; a board with four lines is read as it always was.
  if (!cnf.AtEnd()) {
    std::string fifth;
    Strict(cnf.ReadLine(&fifth));
    s.Door.QwkId = ParseQwkId(fifth);
  }
  s.Header.FormatMark2 = 16;
  s.Header.ProgramName = "KESTO";
  s.Header.BoardName = s.Door.BoardName.view();
  // The check compares against s.Door.MinFreeK, so it has to stay after ParseDoorConfig.
  CheckDiskSpace(s);
  Strict(cnf.Close());
}

}  // namespace kesto

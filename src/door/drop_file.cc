/*
 * Reads the host's one-line description of the caller and sets up the session from it. The parser
 * consumes the line word by word from the left, so each field is found only by its place and the
 * order of the reads must not change. The reader then stores the caller, chooses the colour
 * strings and greets the caller with them.
 */
#include "door/drop_file.h"

#include <algorithm>

#include "session/door_session.h"
#include "util/dos_number.h"

namespace kesto {

std::string NextWord(std::string* rest) {
  size_t blank = rest->find(' ');
  // A word counts only when a blank follows it; otherwise the result is empty and the rest stays
  // untouched. Two blanks in a row also give an empty word.
  if (blank == std::string::npos) return std::string();
  std::string field = rest->substr(0, blank);
  rest->erase(0, blank + 1);
  return field;
}

DropLine ParseDropLine(std::string_view text) {
  DropLine drop;
  drop.ansi = text.find("NOANSI") == std::string_view::npos;
  std::string rest(text);

  CallerInfo& c = drop.caller;
  c.Level = rest.empty() ? '\0' : rest[0];
  NextWord(&rest);
  std::string first = NextWord(&rest);
  std::string last = NextWord(&rest);
  std::string name = (first + " " + last).substr(0, 31);
  // For a caller with a single name the semicolon stands as the last name: "CHER ;" loses its
  // final two characters and becomes "CHER".
  if (!name.empty() && name.back() == ';') name.erase(name.size() - std::min<size_t>(2, name.size()));
  c.Name = name;

  c.Sysop = NextWord(&rest).find("SY") != std::string::npos;

  std::string speed = NextWord(&rest);
  if (speed == "LOCAL") {
    c.ConnectText = c.PortSpeedText = "LOCAL";
    c.ConnectSpeed = c.PortSpeed = 2400;
  } else {
    size_t comma = speed.find(',');
    if (comma != std::string::npos) {
      // "2400,38400" means connected at 2400 with the port at 38400; without a comma one figure
      // serves for both.
      c.PortSpeedText = speed.substr(comma + 1, 6);
      c.ConnectText = speed.substr(0, comma);
    } else {
      c.ConnectText = c.PortSpeedText = speed;
    }
    c.ConnectSpeed = static_cast<uint16_t>(DosNumber32(c.ConnectText.view()));
    c.PortSpeed = static_cast<uint16_t>(DosNumber32(c.PortSpeedText.view()));
  }

  NextWord(&rest);
  // An extra blank here would make the next read return an empty word and shift the fields after
  // it.
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  NextWord(&rest);

  int16_t a = DosNumber16(NextWord(&rest));
  int16_t b = DosNumber16(NextWord(&rest));
  // The smaller of the two figures limits the caller: 60 and 45 give 45.
  c.TimeAllowed = std::min(a, b);

  std::string logon = (!rest.empty() && rest[0] == ' ') ? rest.substr(0, 5) : rest;
  auto piece = [&](size_t from, size_t n) {
    // The test keeps substr from throwing on a short or missing time.
    return from < logon.size() ? logon.substr(from, n) : std::string();
  };
  // Minutes since midnight: "09:26" gives 9 * 60 + 26 = 566.
  c.LogonMinutes =
      static_cast<int16_t>(DosNumber32(piece(0, 2)) * 60 + DosNumber32(piece(3, 2)));
  return drop;
}

void ReadDropFile(DoorSession& s) {
  TextReader& file = s.TextSlot;
  Strict(file.Open(s.env, s.HomeDir.str() + "GTUSER.BBS"));
  std::string line;
  Strict(file.ReadLine(&line));
  Strict(file.Close());
  DropLine drop = ParseDropLine(line);

  s.AnsiEnabled = drop.ansi;
  if (drop.ansi) {
    s.AnsiYellow = "\x1b[33m";
    s.AnsiCyan = "\x1b[36m";
    s.AnsiRed = "\x1b[31m";
    s.AnsiBold = "\x1b[1m";
    s.AnsiReset = "\x1b[0m";
  } else {
    // Empty strings let later writes join the colours in unconditionally and still send no escape
    // codes.
    s.AnsiYellow.Clear();
    s.AnsiCyan.Clear();
    s.AnsiRed.Clear();
    s.AnsiBold.Clear();
    s.AnsiReset.Clear();
  }
  s.Caller = drop.caller;
  s.Header.CallerName = s.Caller.Name.view();
  s.Write(s.AnsiReset.str() + s.AnsiBold.str() + s.AnsiYellow.str() + "Standby, " +
          s.AnsiCyan.str() + s.Caller.Name.str() + s.AnsiYellow.str() +
          ".  Initializing Mail Pack Door..." + s.AnsiCyan.str());
}

}  // namespace kesto

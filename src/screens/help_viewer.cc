#include "screens/help_viewer.h"

#include <cstdint>
#include <string>

#include "session/door_session.h"
#include "terminal/key_input.h"
#include "terminal/serial_port.h"

namespace kesto {

namespace {

constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kCtrlK = 11;
constexpr uint8_t kScreenLines = 22;  // a More prompt once the counter passes this

// The last byte the caller's side delivered, read or not. Remotely that is the modem's
// receive register. At the board's own keyboard no modem carries the keys; on this host the
// sysop's keys arrive on the same line, so that line is asked directly.
uint8_t LastReceivedByte(DoorSession& s) {
  if (s.IsLocal()) return s.line.LastArrivedByte();
  return s.Port().PeekReceivedByte();
}

bool AbortKeyPressed(DoorSession& s) {
  if (LastReceivedByte(s) == kCtrlC) return true;
  return LastReceivedByte(s) == kCtrlK;
}

// Reads the rest of the file away; at least one read, which at the end yields nothing.
void SkipToEnd(TextReader& file) {
  std::string line;
  do {
    Strict(file.ReadLine(&line));
  } while (!file.AtEnd());
}

}  // namespace

void HelpViewer(DoorSession& s) {
  s.Write(s.AnsiReset);
  TextReader& file = s.HelpSlot;
  if (!s.OpenBoardText(file, "KESTO.HLP").ok()) {
    s.WriteLine(s.AnsiBold.str() + s.AnsiRed.str() + "Help File Not Available.");
    s.WriteLine();
    return;
  }
  uint8_t lines = 0;
  std::string line;
  do {
    ++lines;
    Strict(file.ReadLine(&line));
    s.WriteLine(line);
    if (AbortKeyPressed(s)) {
      s.Write(s.AnsiBold.str() + s.AnsiRed.str() + "^K");
      SkipToEnd(file);
    }
    if (lines > kScreenLines) {
      if (!AskMore(s.Terminal)) SkipToEnd(file);
      lines = 0;
    }
  } while (!file.AtEnd());
  Strict(file.Close());
  s.WriteLine();
}

}  // namespace kesto

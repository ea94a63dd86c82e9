/*
 * Reads the caller's keys and builds edited lines from them, with echo, carrier checks and a sysop
 * chat. InputLine checks the carrier before each key, and ReadKey flushes the session's files
 * before it waits. A failed read or a lost carrier goes to CarrierLost, which shuts the run down
 * and does not return.
 */
#include "session/key_input.h"

#include "session/door_session.h"
#include "session/shutdown.h"
#include "terminal/serial_port.h"
#include "platform/ascii.h"
#include "util/repeat.h"

namespace kesto {

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kCr = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kCtrlP = 16;
constexpr uint8_t kCtrlZ = 26;

// Sysop chat: every key passes through until Ctrl-Z; no carrier check meanwhile.
void Chat(DoorSession& s) {
  s.Write("\n\r\n\r");
  s.Write(s.AnsiBold);
  s.Write(s.AnsiRed);
  s.Write(Repeat("\xC4", 17) + " ");
  s.Write(s.AnsiYellow);
  s.Write("Chat Mode Activated - Press [");
  s.Write(s.AnsiCyan);
  s.Write("Ctrl-Z");
  s.Write(s.AnsiYellow);
  s.Write("] to End ");
  s.Write(s.AnsiRed);
  s.Write(Repeat("\xC4", 17));
  s.Write(s.AnsiReset);
  s.Write("\n\r");
  s.WriteLine();
  for (;;) {
    uint8_t key = ReadKey(s);
    // The key itself is echoed afterwards, so backspace sends "\b " and then "\b", and Enter sends
    // "\n" and then "\r".
    if (key == kBackspace) s.Write("\b ");
    if (key == kCr) s.Write("\n");
    char c = static_cast<char>(key);
    s.Write(std::string_view(&c, 1));
    if (key == kCtrlZ) break;
  }
  s.Write("\n\r");
  s.Write(s.AnsiBold);
  s.Write(s.AnsiRed);
  s.Write(Repeat("\xC4", 79));
  s.Write(s.AnsiReset);
}

}  // namespace

void CarrierLost(DoorSession& s) {
  s.WriteLine();
  s.WriteLine();
  s.Write(s.AnsiReset);
  s.Write("\a\x1b[1;31m*** carrier has been lost ***\x1b[0m");
  s.InputBuffer.set_first('Q');
  s.WriteLine();
  Shutdown(s);
}

uint8_t ReadKey(DoorSession& s) {
  s.FlushFiles();
  uint8_t b = 0;
  if (!s.line.ReadByte(&b)) CarrierLost(s);
  return b;
}

void CheckCarrier(DoorSession& s) {
  // The end of the line (input ended, hang-up or termination signal) counts as carrier loss
  // in every session, local or not.
  if (s.line.Gone()) CarrierLost(s);
  // A local session or an absent port has no carrier signal to test, so CarrierPresent keeps its
  // value.
  if (s.IsLocal() || !s.Port().Present()) return;
  s.CarrierPresent = s.Port().CarrierDetected();
  if (!s.CarrierPresent) CarrierLost(s);
}

std::string InputLine(DoorSession& s, uint8_t max_length) {
  std::string line;
  for (;;) {
    CheckCarrier(s);
    uint8_t key = ReadKey(s);
    if (key == kEsc) {
      if (!line.empty()) {
        // One back-space-back group for each character held, which wipes exactly the echoed text.
        s.Write(Repeat("\b \b", static_cast<int>(line.size())));
        line.clear();
      }
    } else if (key == kBackspace) {
      if (!line.empty()) {
        s.Write("\b \b");
        line.pop_back();
      }
    } else if (key >= 32 && key <= 127) {
      // Keys past the limit are dropped without echo, so screen and line keep the same length, as
      // the erasing above requires. Letters are echoed as typed but stored in upper case.
      if (line.size() < max_length) {
        char c = static_cast<char>(key);
        s.Write(std::string_view(&c, 1));
        line.push_back(AsciiUpper(c));
      }
    } else if (key == kCtrlP) {
      // Chat also ends the input: text typed before Ctrl-P is returned as if Enter had been
      // pressed.
      Chat(s);
      break;
    } else if (key == kCr) {
      break;
    }
  }
  s.WriteLine();
  return line;
}

void InputLineToBuffer(DoorSession& s, uint8_t max_length) {
  std::string answer = InputLine(s, max_length);
  if (answer.empty()) {
    s.InputBuffer.set_length(0);
  } else {
    s.InputBuffer = answer;
  }
}

bool AskMore(DoorSession& s) {
  s.Write(s.AnsiBold.str() + s.AnsiYellow.str() + "More [" + s.AnsiCyan.str() + "y/n" +
          s.AnsiYellow.str() + "]: " + s.AnsiReset.str());
  // The default for a bare Enter: an empty answer only sets the buffer's length to 0, and first()
  // is then read regardless of length. Any answer not starting with N counts as yes.
  s.InputBuffer.set_first('Y');
  InputLineToBuffer(s, 65);
  const uint8_t answer = s.InputBuffer.first();
  return answer != 'N' && answer != 'n';
}

void DiscardInputLine(DoorSession& s) {
  s.FlushFiles();
  if (!s.line.DiscardLine()) CarrierLost(s);
}

}  // namespace kesto

/*
 * Turns the caller's bytes into keys, edited lines and prompt answers. Each wait goes through
 * ReadKey or DiscardInputLine, which run BeforeKeyWait first and leave through CarrierLost when
 * the read fails, so code after ReadKey always has a real key. InputLine also polls the carrier
 * before each key and hands over to Chat on Ctrl-P.
 */
#include "terminal/key_input.h"

#include "terminal/caller_terminal.h"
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
void Chat(CallerTerminal& t) {
  t.Write("\n\r\n\r");
  t.Write(t.AnsiBold);
  t.Write(t.AnsiRed);
  t.Write(Repeat("\xC4", 17) + " ");
  t.Write(t.AnsiYellow);
  t.Write("Chat Mode Activated - Press [");
  t.Write(t.AnsiCyan);
  t.Write("Ctrl-Z");
  t.Write(t.AnsiYellow);
  t.Write("] to End ");
  t.Write(t.AnsiRed);
  t.Write(Repeat("\xC4", 17));
  t.Write(t.AnsiReset);
  t.Write("\n\r");
  t.WriteLine();
  for (;;) {
    uint8_t key = ReadKey(t);
    // The key itself is echoed below, so a backspace goes out as "\b \b", which wipes the cell,
    // and a CR as "\n\r".
    if (key == kBackspace) t.Write("\b ");
    if (key == kCr) t.Write("\n");
    char c = static_cast<char>(key);
    t.Write(std::string_view(&c, 1));
    if (key == kCtrlZ) break;
  }
  t.Write("\n\r");
  t.Write(t.AnsiBold);
  t.Write(t.AnsiRed);
  t.Write(Repeat("\xC4", 79));
  t.Write(t.AnsiReset);
}

}  // namespace

uint8_t ReadKey(CallerTerminal& t) {
  t.BeforeKeyWait();
  uint8_t b = 0;
  if (!t.line.ReadByte(&b)) t.CarrierLost();
  return b;
}

void CheckCarrier(CallerTerminal& t) {
  // The end of the line (input ended, hang-up or termination signal) counts as carrier loss
  // in every session, local or not.
  if (t.line.Gone()) t.CarrierLost();
  // Without a modem to ask, CarrierPresent keeps its earlier value.
  if (t.IsLocal() || !t.Port().Present()) return;
  t.CarrierPresent = t.Port().CarrierDetected();
  if (!t.CarrierPresent) t.CarrierLost();
}

std::string InputLine(CallerTerminal& t, uint8_t max_length) {
  std::string line;
  for (;;) {
    CheckCarrier(t);
    uint8_t key = ReadKey(t);
    if (key == kEsc) {
      if (!line.empty()) {
        t.Write(Repeat("\b \b", static_cast<int>(line.size())));
        line.clear();
      }
    } else if (key == kBackspace) {
      if (!line.empty()) {
        t.Write("\b \b");
        line.pop_back();
      }
    } else if (key >= 32 && key <= 127) {
      // A full line drops further keys without echo, so the screen and the line stay equal in
      // length and ESC can wipe exactly line.size() cells.
      if (line.size() < max_length) {
        char c = static_cast<char>(key);
        t.Write(std::string_view(&c, 1));
        line.push_back(AsciiUpper(c));
      }
    } else if (key == kCtrlP) {
      // Chat ends the line without a CR; text typed before it is still returned.
      Chat(t);
      break;
    } else if (key == kCr) {
      break;
    }
  }
  t.WriteLine();
  return line;
}

void InputLineToBuffer(CallerTerminal& t, uint8_t max_length) {
  std::string answer = InputLine(t, max_length);
  if (answer.empty()) {
    t.InputBuffer.set_length(0);
  } else {
    t.InputBuffer = answer;
  }
}

bool AskMore(CallerTerminal& t) {
  t.Write(t.AnsiBold.str() + t.AnsiYellow.str() + "More [" + t.AnsiCyan.str() + "y/n" +
          t.AnsiYellow.str() + "]: " + t.AnsiReset.str());
  t.InputBuffer.set_first('Y');
  InputLineToBuffer(t, 65);
  // On an empty answer this is the preset 'Y'; "no" arrives as "NO" and gives false, and any other
  // first character counts as yes.
  const uint8_t answer = t.InputBuffer.first();
  return answer != 'N' && answer != 'n';
}

void DiscardInputLine(CallerTerminal& t) {
  t.BeforeKeyWait();
  if (!t.line.DiscardLine()) t.CarrierLost();
}

}  // namespace kesto

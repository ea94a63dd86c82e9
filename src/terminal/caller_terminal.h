// The caller's side of the line as key input, the line editor and the carrier watch see it:
// the line, the few texts and flags they read and write, and the session's hooks. The state
// itself stays the session's: the terminal works on it in place, so what start-up or a screen
// sets is what the next key wait sees.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/line.h"
#include "terminal/serial_port.h"
#include "util/counted_string.h"

namespace kesto {

class CallerTerminal {
 public:
  // The colour texts the terminal writes with; empty for a caller without ANSI.
  struct Colours {
    const CountedString<20>& bold;
    const CountedString<20>& reset;
    const CountedString<20>& yellow;
    const CountedString<20>& cyan;
    const CountedString<20>& red;
  };

  CallerTerminal(Line& line, CountedString<255>& input_buffer, bool& carrier_present,
                 const CountedString<20>& connect_text, const uint16_t& com_port,
                 Colours colours)
      : line(line),
        InputBuffer(input_buffer),
        CarrierPresent(carrier_present),
        AnsiBold(colours.bold),
        AnsiReset(colours.reset),
        AnsiYellow(colours.yellow),
        AnsiCyan(colours.cyan),
        AnsiRed(colours.red),
        connect_text_(connect_text),
        com_port_(com_port) {}
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;

  Line& line;
  CountedString<255>& InputBuffer;  // the prompts' answer
  bool& CarrierPresent;             // as the carrier watch last saw it
  const CountedString<20>& AnsiBold;
  const CountedString<20>& AnsiReset;
  const CountedString<20>& AnsiYellow;
  const CountedString<20>& AnsiCyan;
  const CountedString<20>& AnsiRed;

  // Installed by the session. Output: every write reaches the caller at once; a failure ends
  // the run. BeforeKeyWait: runs before every wait for the caller (the session's held-back
  // records go out). LostCarrier: the session's way out when the line is gone; must not
  // return.
  std::function<void(std::string_view)> Output;
  std::function<void()> BeforeKeyWait;
  std::function<void()> LostCarrier;

  void Write(std::string_view text) { Output(text); }
  void WriteLine(std::string_view text = {}) {
    Write(text);
    Write("\r\n");
  }

  // Runs the carrier-loss hook. Never returns.
  [[noreturn]] void CarrierLost();

  // The modem port GT.CNF configures, over the caller's line.
  SerialPort Port() const { return SerialPort(line, com_port_); }

  // True when the caller sits at the board's own keyboard.
  bool IsLocal() const { return connect_text_.view() == "LOCAL"; }

 private:
  const CountedString<20>& connect_text_;
  const uint16_t& com_port_;
};

}  // namespace kesto

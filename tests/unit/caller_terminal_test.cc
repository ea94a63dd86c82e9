// Key input on a terminal of its own: no session, only the line, the fields it works on and
// the hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_line.h"
#include "terminal/caller_terminal.h"
#include "terminal/key_input.h"

namespace kesto {
namespace {

struct CarrierGone {};

// A terminal over a scripted line; its hooks record what they saw and the carrier-loss hook
// unwinds as the session's shutdown does.
struct BareTerminal {
  explicit BareTerminal(const std::string& keys, const char* connect = "LOCAL",
                        uint16_t port = 0)
      : line(keys), connect_text(connect), com_port(port) {
    terminal.Output = [this](std::string_view text) { written.append(text); };
    terminal.BeforeKeyWait = [this] { keys_left_at_wait.push_back(line.keys_left()); };
    terminal.LostCarrier = [] { throw CarrierGone{}; };
  }

  ScriptedLine line;
  CountedString<255> input_buffer;
  bool carrier_present = false;
  CountedString<20> connect_text;
  uint16_t com_port;
  CountedString<20> bold, reset, yellow, cyan, red;
  CallerTerminal terminal{line, input_buffer, carrier_present, connect_text, com_port,
                          {bold, reset, yellow, cyan, red}};
  std::string written;
  std::vector<size_t> keys_left_at_wait;
};

TEST(CallerTerminal, EveryKeyWaitRunsTheHookFirstAndOutputGoesThroughTheSession) {
  BareTerminal t("ab\r\x10x\x1a" "cd\rrest");
  t.bold = "<B>";
  InputLineToBuffer(t.terminal, 17);
  EXPECT_EQ(t.input_buffer.view(), "AB");
  EXPECT_EQ(t.keys_left_at_wait, (std::vector<size_t>{13, 12, 11}));

  // The line editor writes only through the installed output, with the colours it was given.
  t.written.clear();
  EXPECT_EQ(InputLine(t.terminal, 17), "");  // Ctrl-P: chat until Ctrl-Z ends the line
  EXPECT_NE(t.written.find("<B>"), std::string::npos);
  EXPECT_NE(t.written.find("Chat Mode Activated"), std::string::npos);
  EXPECT_EQ(t.line.output(), "");

  DiscardInputLine(t.terminal);
  EXPECT_EQ(t.keys_left_at_wait.back(), 7u);  // the hook ran before "cd\r" was read
  EXPECT_EQ(t.line.keys_left(), 4u);
}

TEST(CallerTerminal, AGoneLineOrADroppedCarrierRunsTheCarrierLossHook) {
  struct Case {
    const char* name;
    const char* connect;
    uint16_t port;
    int carrier_checks;  // -1: the carrier stays
    bool gone;
    bool lost;
  } cases[] = {
      {"carrier on the modem", "9600", 1, -1, false, false},
      {"carrier dropped on the modem", "9600", 1, 0, false, true},
      {"a local caller's port carrier is never asked", "LOCAL", 1, 0, false, false},
      {"no port configured", "9600", 0, 0, false, false},
      {"a gone line ends even a local session", "LOCAL", 0, -1, true, true},
      {"a gone line ends a remote session while the port still shows carrier", "9600", 1, -1,
       true, true},
  };
  for (const Case& c : cases) {
    BareTerminal t("x", c.connect, c.port);
    t.line.set_carrier_checks_left(c.carrier_checks);
    t.line.set_gone(c.gone);
    bool lost = false;
    try {
      CheckCarrier(t.terminal);
    } catch (const CarrierGone&) {
      lost = true;
    }
    EXPECT_EQ(lost, c.lost) << c.name;
  }

  // Keys that run out mean the line is gone, for a single key and for a whole line.
  BareTerminal keys("");
  EXPECT_THROW(ReadKey(keys.terminal), CarrierGone);
  BareTerminal line("abc");
  EXPECT_THROW(DiscardInputLine(line.terminal), CarrierGone);
}

}  // namespace
}  // namespace kesto

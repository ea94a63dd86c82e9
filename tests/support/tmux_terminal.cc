/*
 * Drives one tmux server by shell commands that all name the same socket, and reads its pane back
 * as text. Start must succeed before there is a screen to read or type into. Programs draw in
 * their own time, so the two waits poll.
 */
#include "support/tmux_terminal.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace testing {

std::string Quoted(const std::string& s) {
  std::string q = "'";
  // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The empty configuration keeps a user's own tmux settings out of the tests.
Terminal::Terminal(const std::string& socket)
    : tmux_("tmux -S " + Quoted(socket) + " -f /dev/null") {}

Terminal::~Terminal() { Shell(tmux_ + " kill-server 2>/dev/null"); }

bool Terminal::Start(const std::string& command) {
  return Shell(tmux_ + " new-session -d -x 120 -y 40 " + Quoted(command)) == 0;
}

std::string Terminal::Screen(bool attributes) {
  return CaptureCommand(tmux_ + " capture-pane -p" + (attributes ? " -e" : "") + " 2>/dev/null");
}

// keys reaches the shell unquoted, so one call can send several keys; text with spaces needs
// Quoted.
void Terminal::Keys(const std::string& keys) { Shell(tmux_ + " send-keys " + keys); }

::testing::AssertionResult Terminal::WaitFor(const std::string& text, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    // Looks at least once, even with a timeout of 0.
    last_ = Screen();
    if (last_.find(text) != std::string::npos) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return ::testing::AssertionFailure() << "the screen never showed \"" << text << "\":\n" << last_;
}

std::string Terminal::Highlighted() {
  for (const std::string& line : Lines(Screen(true))) {
    // The line is returned with its escape sequences.
    if (line.find("[0;7m") != std::string::npos || line.find("[7m") != std::string::npos) {
      return line;
    }
  }
  return "";
}

bool Terminal::WaitForHighlightOtherThan(const std::string& before, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    // A screen without a highlight gives "", which also differs from a highlighted before.
    if (Highlighted() != before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace testing
}  // namespace kesto

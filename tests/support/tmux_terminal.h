// A real terminal for programs a caller runs (MultiMail): one tmux server of its own, one
// window of a fixed size, its screen read back as text.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kesto {
namespace testing {

// s in single quotes for the shell.
std::string Quoted(const std::string& s);
std::vector<std::string> Lines(const std::string& s);

class Terminal {
 public:
  explicit Terminal(const std::string& socket);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Start(const std::string& command);
  // The screen as text; with attributes, as escape sequences too.
  std::string Screen(bool attributes = false);
  void Keys(const std::string& keys);
  // Polls the screen until it shows text, at most timeout_ms; last() is the last screen.
  ::testing::AssertionResult WaitFor(const std::string& text, int timeout_ms = 15000);
  const std::string& last() const { return last_; }
  // The highlighted line of a list (drawn in reverse video).
  std::string Highlighted();
  // Polls the screen until its highlighted line is another than before.
  bool WaitForHighlightOtherThan(const std::string& before, int timeout_ms = 15000);

 private:
  std::string tmux_;
  std::string last_;
};

}  // namespace testing
}  // namespace kesto

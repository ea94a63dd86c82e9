// What the kesto-packet tests share: running the tool, reading a message as the board holds
// it, and the door in a local session on a sample board with the test typing at its console.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "sample_board/sample_board.h"
#include "support/door_process.h"

namespace kesto {
namespace packet_tool {

extern const std::string kBin;

void Spit(const std::filesystem::path& p, const std::string& bytes);
size_t Count(const std::string& haystack, const std::string& needle);

struct ToolRun {
  int code = -1;
  std::string out, err;
};

// Runs build/bin/kesto-packet with args in dir; extra_env ("NAME=value") is added to the
// test's environment.
ToolRun Tool(const std::string& dir, const std::vector<std::string>& args,
             const std::vector<std::string>& extra_env = {});

std::string FieldText(const uint8_t* bytes, size_t width);

struct BoardMessage {
  std::string from, to, subject;
  std::vector<std::string> lines;  // cut to 80, as the packet carries them
};

// Message n of the area at host directory dir (Base 0): the control fields, and the text
// from its marker line up to the next line that begins with 18h.
BoardMessage FromBoard(const std::string& dir_dos, const std::string& dir_host, int n);

// Appends a public message to ALL from `from` to the area of sample_area as a board does (its
// control record after the last one, its text in the area's text file); returns its number.
int PostOnBoard(const SampleArea& a, const std::string& from, const std::string& subject,
                const std::vector<std::string>& lines);

// A ZIP archive holding one member, as bytes.
std::string ZipOf(const std::string& member, const std::string& bytes);

// The board the round trips run on: six areas of 40 messages from the sample-board writer.
::testing::AssertionResult WriteTestBoard(const std::string& root, SampleBoardLayout* layout);

// The areas the door offers the caller, in the order it numbers them in the packet (every
// area but those above the caller's level): area k is element k - 1.
std::vector<const SampleArea*> OfferedAreas(const SampleBoardLayout& layout);

// A packet style the round trips run in.
struct Style {
  const char* name;
  bool new_style;
  bool conceal;  // switch E
};

void PrintTo(const Style& s, std::ostream* os);

class LocalSession {
 public:
  LocalSession(const SampleBoardLayout& layout, const std::string& switches);
  ~LocalSession();

  // Keys, then the screen up to and including until.
  std::string Keys(const std::string& keys, const std::string& until = "uit: ");
  void NewStyle();
  // A local caller is not asked: the packet is copied to the board's download directory.
  std::string Download() { return Keys("D\r"); }
  int Quit();
  const std::string& screen() const { return screen_; }

 private:
  int console_ = -1;
  testing::Process door_;
  std::string screen_;
};

}  // namespace packet_tool
}  // namespace kesto

// Reader directives inside a reply packet: UNJOIN against USER_MSG.CTL and USER_MSG.IDX, and
// unknown directives.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "packet/packet_format.h"
#include "support/reply_board.h"

namespace kesto {
namespace {

// Imports reply bags that hold directives and compares USER_MSG.CTL, USER_MSG.IDX and the screen
// text with what is expected. Bag, Unjoin and Join assemble the bag's lines; Read takes both files
// before and after Import, and WithByte sets the one byte that may differ, so a stray write
// elsewhere in them fails the test too. Pointer records are 16 bytes and index entries 6, each
// with its dropped mark in the first byte. A case must change its files before the first Read, or
// its own change would count as a difference.
const std::string kRule(58, '\xC4');
const std::string kClosing = "{B}{R}" + kRule + "\r\n";
const std::string kUnknown = "{B}{R}\a** Unknown Reader Directive **{Y}\r\n";

std::string Bag(const std::vector<std::string>& lines) {
  std::string out = "BAG ID: DIRECTIVE\r\n";
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// The directive takes four lines: byte 1 with keyword and directory, the area name, the pointer
// record number as text, and FFh as the end line.
std::vector<std::string> Unjoin(const std::string& dir, const std::string& record,
                                const std::string& name = "General") {
  return {"\x01UNJOIN: " + dir, name, record, "\xFF"};
}

// The tail shows how far the directive came: empty when no record was dropped, a full stop and
// line end after a drop, and the mismatch text behind these when the index had no matching entry.
std::string UnjoinScreen(const std::string& name, const std::string& tail) {
  return "{R}" + kRule + "{Y}\r\nUnjoining {C}" + name + "{Y}" + tail;
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Files {
  std::string ctl, idx;
};

Files Read(const ReplyBoard& b, int k) {
  return {b.dir.Read(b.AreaHost(k) + "/USER_MSG.CTL"), b.dir.Read(b.AreaHost(k) + "/USER_MSG.IDX")};
}

// The bytes are passed by value, so the caller's snapshot stays unchanged for later comparisons.
// The position must lie inside the string, because it is not checked.
std::string WithByte(std::string bytes, size_t at, char v) {
  bytes[at] = v;
  return bytes;
}

TEST(DirectiveTest, UnjoinDropsThePointerRecordAndItsLastIndexEntry) {
  ReplyBoard b;
  Files before = Read(b, 1);
  b.Import(Bag(Unjoin(b.AreaDos(1), "1")));
  Files after = Read(b, 1);
  // Record 1 (bytes 16..31) gets Dropped; index entry 3 (bytes 18..23, the last) too.
  EXPECT_EQ(after.ctl, WithByte(before.ctl, 16, 1));
  EXPECT_EQ(after.idx, WithByte(before.idx, 18, 1));
  EXPECT_EQ(b.Screen(), UnjoinScreen("General", ".\r\n") + kClosing);
}

TEST(DirectiveTest, IndexWithoutTheHashCodeShowsMismatchButKeepsTheDrop) {
  struct Case {
    const char* name;
    // Listed from record 0 on. The caller's code is 2222h, and 2223h is one off to show that a
    // near value does not match.
    std::vector<uint16_t> index;
  };
  const Case cases[] = {
      // Record 0 is never examined, even when it carries the hash code.
      {"only record 0", {0x2222}},
      {"no entry with the code", {0x2222, 0x1111, 0x3333, 0x2223}},
      {"empty index", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyBoard b;
    b.dir.Write(b.AreaHost(1) + "/USER_MSG.IDX", IndexFile(c.index));
    Files before = Read(b, 1);
    b.Import(Bag(Unjoin(b.AreaDos(1), "1")));
    Files after = Read(b, 1);
    EXPECT_EQ(after.ctl, WithByte(before.ctl, 16, 1));
    EXPECT_EQ(after.idx, before.idx);
    EXPECT_EQ(b.Screen(), UnjoinScreen("General", ".\r\n{R}Hash Code Mismatch.") + kClosing);
  }
}

TEST(DirectiveTest, UnjoinThatNamesNoRecordOfTheCallerChangesNothing) {
  struct Case {
    const char* name;
    int area;
    // Text, as in the bag. "one" selects record 0, which is refused here because it is not the
    // caller's, not because the text is no number.
    std::string record;
    std::function<void(ReplyBoard&)> prepare;
  };
  auto none = [](ReplyBoard&) {};
  const Case cases[] = {
      {"another caller's record", 1, "2", none},
      {"record beyond the end", 1, "3", none},
      {"record far beyond the end", 1, "65535", none},
      {"not a number means record 0", 1, "one", none},
      {"area not offered to the caller", 3, "1", none},
      {"no USER_MSG.IDX", 1, "1",
       [](ReplyBoard& b) {
         std::filesystem::remove(b.dir.path() / b.AreaHost(1) / "USER_MSG.IDX");
       }},
      {"no USER_MSG.CTL", 1, "1",
       [](ReplyBoard& b) {
         std::filesystem::remove(b.dir.path() / b.AreaHost(1) / "USER_MSG.CTL");
       }},
      {"empty USER_MSG.CTL", 1, "0",
       [](ReplyBoard& b) { b.dir.Write(b.AreaHost(1) + "/USER_MSG.CTL", ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyBoard b;
    c.prepare(b);
    Files before = Read(b, c.area);
    // An ordinary reply follows the directive; it is imported only if the refused UNJOIN was still
    // read through its end line.
    b.Import(Bag(Join({Unjoin(b.AreaDos(c.area), c.record), {b.AreaDos(1), "to", "s", "0", "",
                                                             "A", "", "after", "\xFF"}})));
    Files after = Read(b, c.area);
    EXPECT_EQ(after.ctl, before.ctl);
    EXPECT_EQ(after.idx, before.idx);
    std::string screen = b.Screen();
    // Nothing beyond "Unjoining" and the name; the end line is read and the reply after it
    // is imported.
    std::string expected = UnjoinScreen("General", "");
    EXPECT_EQ(screen.substr(0, expected.size()), expected);
    // The 6 is the length of {B}{R}. The rule follows the name directly, so neither a full stop
    // nor a line end was shown.
    EXPECT_EQ(screen.substr(expected.size(), 6 + kRule.size()), "{B}{R}" + kRule);
    // Control records take 128 bytes: five are there beforehand and the reply adds the sixth.
    EXPECT_EQ(b.ControlBytes(1).size(), 6u * 128);
  }
}

TEST(DirectiveTest, RecordZeroIsTakenWhenItIsTheCallers) {
  ReplyBoard b;
  // Record 0 now belongs to the caller and has code 1111h; record 1 belongs to user 7.
  b.dir.Write(b.AreaHost(1) + "/USER_MSG.CTL",
              PointerFile({ReplyBoard::kCaller, 7}, {0x1111, 0x2222}));
  Files before = Read(b, 1);
  b.Import(Bag(Unjoin(b.AreaDos(1), "not a number")));
  Files after = Read(b, 1);
  EXPECT_EQ(after.ctl, WithByte(before.ctl, 0, 1));
  EXPECT_EQ(after.idx, WithByte(before.idx, 6, 1));  // entry 1 carries 1111h
  EXPECT_EQ(b.Screen(), UnjoinScreen("General", ".\r\n") + kClosing);
}

TEST(DirectiveTest, TwoUnjoinsAndRepliesAroundThemInOneBag) {
  ReplyBoard b;
  Files area1 = Read(b, 1);
  Files area2 = Read(b, 2);
  std::vector<std::string> reply = {b.AreaDos(1), "to", "subj", "0", "", "General", "", "x",
                                    "\xFF"};
  // The second directive's first line is concealed as a whole, as the reader may write it.
  std::vector<std::string> second = Unjoin(b.AreaDos(2), "1", "Second");
  // This conceals the marker byte and keyword along with the path, so the importer has to reveal
  // the line before it can recognise the directive.
  second[0] = ConcealPath(second[0]);
  b.Import(Bag(Join({reply, Unjoin(b.AreaDos(1), "1"), second, reply})));
  EXPECT_EQ(Read(b, 1).ctl, WithByte(area1.ctl, 16, 1));
  EXPECT_EQ(Read(b, 1).idx, WithByte(area1.idx, 18, 1));
  EXPECT_EQ(Read(b, 2).ctl, WithByte(area2.ctl, 16, 1));
  EXPECT_EQ(Read(b, 2).idx, WithByte(area2.idx, 18, 1));
  // The recipient "to" is shown as "To", while the subject keeps its small letters.
  std::string report = "{B}{R}" + kRule + "\r\n{Y}Area: {C}General\r\n{Y}  To: {C}To\r\n" +
                       "{Y}Subj: {C}subj\r\n";
  EXPECT_EQ(b.Screen(), report + UnjoinScreen("General", ".\r\n") +
                            UnjoinScreen("Second", ".\r\n") + report + kClosing);
  // Five records from before plus one for each of the two replies; the directives add none.
  EXPECT_EQ(b.ControlBytes(1).size(), 7u * 128);
}

TEST(DirectiveTest, UnknownDirectivesAreSkippedThroughTheirEndLine) {
  // Near misses: the keyword must be in capitals, directly behind byte 1, with a blank after the
  // colon. A C++ \x escape takes in all hex digits that follow, so a new word starting with A to F
  // would need the literal split after \x01.
  const std::vector<std::string> unknown_first_lines = {
      "\x01JOIN: /somewhere", "\x01unjoin: /x", "\x01UNJOIN:/x", "\x01", "\x01 UNJOIN: /x"};
  for (const std::string& first : unknown_first_lines) {
    SCOPED_TRACE(first);
    ReplyBoard b;
    Files before = Read(b, 1);
    std::vector<std::string> reply = {b.AreaDos(1), "to", "subj", "0", "", "General", "", "x",
                                      "\xFF"};
    // The directive's further lines look like records but are skipped.
    b.Import(Bag(Join({{first, b.AreaDos(1), "", "\x01UNJOIN: " + b.AreaDos(1), "1", "\xFF"},
                       reply})));
    EXPECT_EQ(Read(b, 1).ctl, before.ctl);
    EXPECT_EQ(Read(b, 1).idx, before.idx);
    // The message appears once, although another UNJOIN line sits inside the skipped part.
    EXPECT_EQ(b.Screen(), kUnknown + "{B}{R}" + kRule +
                              "\r\n{Y}Area: {C}General\r\n{Y}  To: {C}To\r\n{Y}Subj: {C}subj\r\n" +
                              kClosing);
    EXPECT_EQ(b.ControlBytes(1).size(), 6u * 128);
  }
  // An unknown directive without its end line ends with the file.
  ReplyBoard b;
  // Without an FFh line the skipping runs to the end of the bag, and the closing rule is still
  // shown.
  b.Import(Bag({"\x01WHAT", "a", "b"}));
  EXPECT_EQ(b.Screen(), kUnknown + kClosing);
}

}  // namespace
}  // namespace kesto

// The door's screens on the caller's line: held until a wait, and in UTF-8 for a UTF-8 caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_env.h"
#include "support/scripted_line.h"
#include "terminal/caller_screen.h"

namespace kesto {
namespace {

Status Show(CallerScreen& screen, const std::string& text) {
  return screen.Write(text.data(), text.size());
}

TEST(CallerScreen, TheCharsetComesFromKestoCharset) {
  struct Case {
    const char* value;  // nullptr: not set
    Charset expected;
  } cases[] = {{nullptr, Charset::kCp437}, {"utf-8", Charset::kUtf8}, {"UTF8", Charset::kUtf8},
               {"cp437", Charset::kCp437}, {"", Charset::kCp437},    {"utf-16", Charset::kCp437},
               {"C.UTF-8", Charset::kCp437}};
  for (const Case& c : cases) {
    MemoryEnv env;
    if (c.value != nullptr) env.SetVar("KESTO_CHARSET", c.value);
    EXPECT_EQ(CallerCharset(env), c.expected) << (c.value ? c.value : "(unset)");
  }
}

// Output goes out as one write at the next wait of any kind, never before, never later.
TEST(CallerScreen, HeldOutputGoesOutAsOneWriteAtEveryKindOfWait) {
  struct Case {
    const char* name;
    void (*wait)(CallerScreen&);
  } cases[] = {
      {"key", [](CallerScreen& s) { uint8_t b; EXPECT_TRUE(s.ReadByte(&b)); }},
      {"line", [](CallerScreen& s) { EXPECT_TRUE(s.DiscardLine()); }},
      {"peek", [](CallerScreen& s) { s.LastArrivedByte(); }},
      {"dtr", [](CallerScreen& s) { s.SetDtr(false); }},
      {"flush", [](CallerScreen& s) { EXPECT_TRUE(s.Flush().ok()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLine line("x\r");
    CallerScreen screen(line, Charset::kCp437);
    ASSERT_TRUE(Show(screen, "Menu ").ok());
    ASSERT_TRUE(Show(screen, "line\r\n").ok());
    ASSERT_TRUE(Show(screen, "prompt: ").ok());
    // The carrier watch between the steps of a screen sends nothing.
    EXPECT_FALSE(screen.Gone());
    screen.CarrierDetected();
    EXPECT_EQ(line.writes(), 0);
    c.wait(screen);
    EXPECT_EQ(line.writes(), 1);
    EXPECT_EQ(line.output(), "Menu line\r\nprompt: ");
  }
  // A direct byte goes after what was shown before it.
  ScriptedLine line;
  CallerScreen screen(line, Charset::kCp437);
  ASSERT_TRUE(Show(screen, "\r\n").ok());
  screen.SendByteDirect(0);
  EXPECT_EQ(line.output(), "\r\n");
  EXPECT_EQ(line.direct_bytes(), std::string(1, '\0'));
}

TEST(CallerScreen, MemoryStaysBoundedAndAFailedSendIsReportedByTheNextWrite) {
  ScriptedLine line;
  CallerScreen screen(line, Charset::kCp437);
  const std::string block(1000, 'x');
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(Show(screen, block).ok());
  // Nothing waited, yet all but the last part went out (the line's output() flushes nothing
  // here: the screen is not registered with it).
  EXPECT_GE(line.writes(), 2);
  EXPECT_GE(line.output().size(), 200000u - CallerScreen::kMaxHeld);

  ScriptedLine failing;
  CallerScreen held(failing, Charset::kCp437);
  ASSERT_TRUE(Show(held, "text").ok());
  failing.set_fail_writes(true);
  held.LastArrivedByte();  // the send at this wait fails
  EXPECT_FALSE(Show(held, "more").ok());
  EXPECT_FALSE(held.Flush().ok());
}

// The door's code page 437 bytes as a UTF-8 terminal shows them; controls stay controls.
TEST(CallerScreen, AUtf8CallerSeesTheGlyphsInUtf8) {
  struct Case {
    std::string shown, sent;
  } cases[] = {
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // ╔═╗
      {"\xDB\b \b", "\xE2\x96\x88\b \b"},                         // █ and the spinner's controls
      {"\xB3\xC4\xC5", "\xE2\x94\x82\xE2\x94\x80\xE2\x94\xBC"},  // │─┼
      {"\x81\xE1\xFF", "\xC3\xBC\xC3\x9F\xC2\xA0"},               // ü ß and the no-break space
      {"\x1b[1;33mText\r\n\a\x7f", "\x1b[1;33mText\r\n\a\x7f"},
  };
  for (const Case& c : cases) {
    ScriptedLine utf8_line, cp437_line;
    CallerScreen utf8(utf8_line, Charset::kUtf8), cp437(cp437_line, Charset::kCp437);
    ASSERT_TRUE(Show(utf8, c.shown).ok());
    ASSERT_TRUE(Show(cp437, c.shown).ok());
    ASSERT_TRUE(utf8.Flush().ok());
    ASSERT_TRUE(cp437.Flush().ok());
    EXPECT_EQ(utf8_line.output(), c.sent);
    EXPECT_EQ(cp437_line.output(), c.shown);
  }
}

// What a UTF-8 caller types reaches the door as code page 437, one key a character.
TEST(CallerScreen, AUtf8CallersKeysReachTheDoorAsCodePage437) {
  struct Case {
    const char* name;
    std::string typed;
    std::string keys;
  } cases[] = {
      {"ascii", "ab\r\x1b\x10", "ab\r\x1b\x10"},
      {"two-byte", "\xC3\xA9\xC3\x85", "\x82\x8F"},             // é Å
      {"three-byte", "\xE2\x95\x94\xE2\x96\x88", "\xC9\xDB"},   // ╔ █
      {"no such glyph", "\xE2\x82\xAC\xF0\x9F\x98\x80x", "??x"},  // € and an emoji
      {"broken off", "\xC3" "A\xE2\x95" "B", "?A?B"},
      {"stray bytes", "\x80\xC0\xAF\xFFz", "????z"},
      {"overlong", "\xC0\x80\xE0\x80\xAF", "??" "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLine line(c.typed);
    CallerScreen screen(line, Charset::kUtf8);
    std::string keys;
    uint8_t b;
    while (screen.ReadByte(&b)) keys.push_back(static_cast<char>(b));
    EXPECT_EQ(keys, c.keys);
  }
  // A code page 437 caller's bytes reach the door as they are.
  ScriptedLine line("\xC3\xA9\xC9");
  CallerScreen screen(line, Charset::kCp437);
  std::string keys;
  uint8_t b;
  while (screen.ReadByte(&b)) keys.push_back(static_cast<char>(b));
  EXPECT_EQ(keys, "\xC3\xA9\xC9");
}

}  // namespace
}  // namespace kesto

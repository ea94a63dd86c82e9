#include "msgbase/message_text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/memory_env.h"

namespace kesto {
namespace {

const std::string kDir = "C:\\GT\\MSG\\GEN";

std::string Marker(int slot) { return std::string("\x18SOM") + char('0' + slot) + "\r\n"; }

// The text of message n as the reader gives it; "<missing>" when its marker is not found and
// "<no file>" when its file does not open.
std::vector<std::string> Text(MessageTextReader& r, int16_t n) {
  if (!r.Open(kDir, n)) return {"<no file>"};
  if (!r.Seek((n - 1) % 10)) return {"<missing>"};
  std::vector<std::string> lines;
  std::string_view line;
  while (r.NextLine(&line)) {
    lines.emplace_back(line);
    if (lines.size() > 100000) break;  // a reader that never ends fails here, not by hanging
  }
  return lines;
}

using Lines = std::vector<std::string>;

TEST(MessageTextReader, MessagesInOrderTakeTheirOwnLinesOnly) {
  MemoryEnv env;
  env.Put(kDir + "\\GTMSGS\\00001.MES", Marker(0) + "first\r\nsecond line\r\n" + Marker(1) +
                                            "\r\nafter empty\r\n" + Marker(2) + Marker(3) +
                                            "three\r\n");
  MessageTextReader r(env);
  EXPECT_EQ(Text(r, 1), (Lines{"first", "second line"}));
  // Found on the line that ended message 1.
  EXPECT_EQ(Text(r, 2), (Lines{"", "after empty"}));
  // A marker right after a marker: no text at all.
  EXPECT_EQ(Text(r, 3), Lines{});
  EXPECT_EQ(Text(r, 4), Lines{"three"});
  EXPECT_EQ(env.opened().size(), 1u);
}

TEST(MessageTextReader, LineEndsAndFileEnds) {
  struct Case {
    const char* name;
    std::string file;
    Lines slot0;
  };
  const std::string l100(100, 'x');
  const std::string l80(80, 'x');
  const Case cases[] = {
      {"long line cut to 80", Marker(0) + l100 + "\r\nnext\r\n", {l80, "next"}},
      {"marker is the last line", Marker(0), {""}},
      {"marker without line end at the end", "\x18SOM0", {""}},
      {"last line without line end", Marker(0) + "tail", {"tail"}},
      {"Ctrl-Z ends the file", Marker(0) + "a\r\n\x1A" + "b\r\n", {"a"}},
      {"lone CR ends a line, LF after CR belongs to it", Marker(0) + "a\rb\r\n\nc\r\n",
       {"a", "b", "\nc"}},
      {"a line starting with Ctrl-X ends the text", Marker(0) + "a\r\n\x18junk\r\nb\r\n",
       {"a"}},
      {"marker must match exactly", "\x18SOM0 \r\n" + Marker(0) + "real\r\n", {"real"}},
  };
  for (const Case& c : cases) {
    MemoryEnv env;
    env.Put(kDir + "\\GTMSGS\\00001.MES", c.file);
    MessageTextReader r(env);
    EXPECT_EQ(Text(r, 1), c.slot0) << c.name;
  }
}

TEST(MessageTextReader, NewFileForgetsTheLastLine) {
  // Message 15 ends on the marker of slot 5 in 00002.MES; 16..20 are skipped; message 26 is
  // slot 5 of 00003.MES and must be found by its own marker there.
  MemoryEnv env;
  env.Put(kDir + "\\GTMSGS\\00002.MES", Marker(4) + "fifteen\r\n" + Marker(5) + "sixteen\r\n");
  std::string three;
  for (int slot = 0; slot <= 5; ++slot) three += Marker(slot) + "t" + char('0' + slot) + "\r\n";
  env.Put(kDir + "\\GTMSGS\\00003.MES", three);
  MessageTextReader r(env);
  EXPECT_EQ(Text(r, 15), Lines{"fifteen"});
  EXPECT_TRUE(r.Holds(kDir, 20));
  EXPECT_FALSE(r.Holds(kDir, 21));
  EXPECT_EQ(Text(r, 26), Lines{"t5"});
}

TEST(MessageTextReader, MissingMarkerSkipsOnlyThatMessage) {
  MemoryEnv env;
  env.Put(kDir + "\\GTMSGS\\00001.MES",
          Marker(0) + "zero\r\n" + Marker(1) + "one\r\n" + Marker(3) + "three\r\n");
  MessageTextReader r(env);
  EXPECT_EQ(Text(r, 1), Lines{"zero"});
  EXPECT_EQ(Text(r, 3), Lines{"<missing>"});  // runs to the end of the file and stops
  EXPECT_EQ(Text(r, 4), Lines{"three"});      // its marker was passed by the failed search
  EXPECT_EQ(Text(r, 5), Lines{"<missing>"});
  EXPECT_EQ(env.opened().size(), 1u);
}

TEST(MessageTextReader, FailedOpenIsRememberedUntilAnotherFile) {
  MemoryEnv env;
  env.Put(kDir + "\\GTMSGS\\00002.MES", Marker(0) + "eleven\r\n");
  MessageTextReader r(env);
  EXPECT_EQ(Text(r, 1), Lines{"<no file>"});
  EXPECT_EQ(Text(r, 2), Lines{"<no file>"});
  EXPECT_EQ(env.opened(), (std::vector<std::string>{kDir + "\\GTMSGS\\00001.MES"}));
  EXPECT_EQ(Text(r, 11), Lines{"eleven"});
  // The same file number in another area is another file.
  EXPECT_FALSE(r.Holds(kDir + "X", 11));
  IgnoreStatus(r.Close());
  EXPECT_FALSE(r.Holds(kDir, 11));
  EXPECT_FALSE(r.is_open());
}

TEST(MessageTextReader, ReadErrorGivesOneErrorLineAndEndsTheMessage) {
  // The reader's buffer is refilled at its size; make that refill fail.
  const size_t refill = TextReader::kBufferBytes;
  const std::string head = Marker(0) + "ok\r\n";
  std::string filler;
  while (head.size() + filler.size() + 6 < refill) filler += "f\r\n";
  struct Case {
    const char* name;
    std::string file;
    int failures;  // -1 = the file stays unreadable
    Lines slot0, slot1;
  };
  const std::string body = head + filler;
  const Case cases[] = {
      {"error inside the text, lasting", body + "more\r\nmore\r\n" + Marker(1) + "one\r\n", -1,
       {}, {"KESTO ERROR"}},
      {"error inside the text, passing", body + "more\r\nmore\r\n" + Marker(1) + "one\r\n", 1,
       {}, {"one"}},
      {"error while searching, lasting", std::string(refill + 904, 'x') + "\r\n" + Marker(0), -1,
       {"KESTO ERROR"}, {"KESTO ERROR"}},
  };
  for (const Case& c : cases) {
    MemoryEnv env;
    env.Put(kDir + "\\GTMSGS\\00001.MES", c.file);
    env.FailReads(kDir + "\\GTMSGS\\00001.MES", refill, c.failures);
    MessageTextReader r(env);
    Lines zero = Text(r, 1);
    if (c.slot0.empty()) {
      // The text up to the error, then the error line, then the end.
      ASSERT_GE(zero.size(), 2u) << c.name;
      EXPECT_EQ(zero.front(), "ok") << c.name;
      EXPECT_EQ(zero.back(), "KESTO ERROR") << c.name;
      EXPECT_EQ(std::count(zero.begin(), zero.end(), "KESTO ERROR"), 1) << c.name;
    } else {
      EXPECT_EQ(zero, c.slot0) << c.name;
    }
    EXPECT_EQ(Text(r, 2), c.slot1) << c.name;
  }
}

}  // namespace
}  // namespace kesto

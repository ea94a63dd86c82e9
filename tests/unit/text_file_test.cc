// The door's text files: where lines end, where the file ends, how long lines are cut, and
// how the writer appends after an end-of-file mark.
#include "util/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/memory_env.h"

namespace kesto {
namespace {

std::vector<std::string> Lines(const std::string& bytes, size_t max_len = 255) {
  MemoryEnv env;
  env.Put("T.TXT", bytes);
  TextReader r;
  EXPECT_TRUE(r.Open(env, "T.TXT").ok());
  std::vector<std::string> out;
  while (!r.AtEnd()) {
    std::string line;
    EXPECT_TRUE(r.ReadLine(&line, max_len).ok());
    out.push_back(line);
  }
  return out;
}

TEST(TextReader, LineEndsAndFileEnds) {
  using V = std::vector<std::string>;
  struct Case {
    std::string bytes;
    V lines;
  } cases[] = {
      {"one\r\ntwo\r\n", V{"one", "two"}},
      {"one\rtwo", V{"one", "two"}},                 // CR alone ends a line
      {"one\r\n\r\nthree", V{"one", "", "three"}},
      {"a\nb\r\n", V{"a\nb"}},                       // LF alone is part of the line
      {"one\r\n\x1Atail\r\n", V{"one"}},             // Ctrl-Z ends the file
      {"x\x1A", V{"x"}},
      {"on\x1A" "e\r\ntwo\r\n", V{"on"}},       // also inside a line
      {"", V{}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.bytes), c.lines) << c.bytes;
}

TEST(TextReader, ALongLineIsCutAndItsRestSkipped) {
  EXPECT_EQ(Lines(std::string(300, 'x') + "\r\nnext\r\n"),
            (std::vector<std::string>{std::string(255, 'x'), "next"}));
  EXPECT_EQ(Lines("abcdef\r\ngh\r\n", 3), (std::vector<std::string>{"abc", "gh"}));
  // Lines that span the reader's buffer come out whole.
  std::string big = std::string(TextReader::kBufferBytes - 1, 'a') + "\r\n" + "b\r\n";
  std::vector<std::string> lines = Lines(big, TextReader::kBufferBytes + 1000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), TextReader::kBufferBytes - 1);
  EXPECT_EQ(lines[1], "b");
}

// ReadLineView gives what ReadLine gives, and its line outlives the AtEnd that follows, also
// where a line or its line end straddles the buffer's refill.
TEST(TextReader, ViewedLinesMatchCopiedOnesAcrossTheBufferEdge) {
  const size_t edge = TextReader::kBufferBytes;
  for (size_t before : {edge - 3, edge - 2, edge - 1, edge, edge + 1}) {
    for (std::string end : {"\r\n", "\r", "\r\x1a", "\x1a", "\r\nlast"}) {
      // The long line's end starts at byte `before`.
      std::string bytes = std::string(100, 'y') + "\r\nshort\r\n";
      bytes += std::string(before - bytes.size(), 'x') + end;
      for (size_t max_len : {size_t{80}, size_t{255}, edge + 10}) {
        SCOPED_TRACE(testing::Message() << before << " " << end.size() << " " << max_len);
        MemoryEnv env;
        env.Put("T.TXT", bytes);
        TextReader r;
        ASSERT_TRUE(r.Open(env, "T.TXT").ok());
        std::vector<std::string> viewed;
        bool at_end = false;
        while (!at_end) {
          std::string_view line;
          ASSERT_TRUE(r.ReadLineView(&line, max_len).ok());
          at_end = r.AtEnd();
          viewed.emplace_back(line);
        }
        EXPECT_EQ(viewed, Lines(bytes, max_len));
      }
    }
  }
}

TEST(TextReader, ReadsPastTheEndYieldEmptyLinesAndRewindStartsOver) {
  MemoryEnv env;
  env.Put("T.TXT", "only\r\n");
  TextReader r;
  ASSERT_TRUE(r.Open(env, "T.TXT").ok());
  std::string line;
  ASSERT_TRUE(r.ReadLine(&line).ok());
  EXPECT_EQ(line, "only");
  EXPECT_TRUE(r.AtEnd());
  ASSERT_TRUE(r.ReadLine(&line).ok());
  EXPECT_EQ(line, "");
  ASSERT_TRUE(r.Rewind().ok());
  EXPECT_FALSE(r.AtEnd());
  ASSERT_TRUE(r.ReadLine(&line).ok());
  EXPECT_EQ(line, "only");
}

TEST(TextReader, AFailedReadIsReported) {
  MemoryEnv env;
  env.Put("T.TXT", "one\r\ntwo\r\n");
  env.FailReads("T.TXT");
  TextReader r;
  ASSERT_TRUE(r.Open(env, "T.TXT").ok());
  std::string line;
  EXPECT_EQ(r.ReadLine(&line).code(), kDosReadError);
}

TEST(TextWriter, AppendsAfterAnEndOfFileMarkAndHoldsOutputUntilFlush) {
  MemoryEnv env;
  env.Put("L.TXT", "old line\r\n\x1A\x1A");
  TextWriter w;
  ASSERT_TRUE(w.OpenAppend(env, "L.TXT").ok());
  EXPECT_EQ(env.Get("L.TXT"), "old line\r\n") << "the mark is cut at once";
  ASSERT_TRUE(w.WriteLine("new").ok());
  EXPECT_EQ(env.Get("L.TXT"), "old line\r\n");
  ASSERT_TRUE(w.Flush().ok());
  EXPECT_EQ(env.Get("L.TXT"), "old line\r\nnew\r\n");
  ASSERT_TRUE(w.WriteLine("last").ok());
  ASSERT_TRUE(w.Close().ok());
  EXPECT_EQ(env.Get("L.TXT"), "old line\r\nnew\r\nlast\r\n");
  EXPECT_EQ(w.WriteLine("x").code(), kDosFileNotOpen);

  TextWriter fresh;
  ASSERT_TRUE(fresh.Create(env, "L.TXT").ok());
  ASSERT_TRUE(fresh.WriteLine("only").ok());
  ASSERT_TRUE(fresh.Close().ok());
  EXPECT_EQ(env.Get("L.TXT"), "only\r\n");
}

}  // namespace
}  // namespace kesto

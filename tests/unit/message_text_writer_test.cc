// The importer's side of a .MES file: a new message goes behind the file's text under its
// slot's marker, and a text that a failed post left at the end (its slot or a later one,
// which no record names) is cut off first, so the slot's marker is there once.
#include <gtest/gtest.h>

#include <string>

#include "msgbase/message_text_writer.h"
#include "support/memory_env.h"

namespace kesto {
namespace {

const std::string kFile = "C:\\AREA\\GTMSGS\\00001.MES";

std::string Marker(int slot) { return "\x18SOM" + std::to_string(slot) + "\r\n"; }

TEST(MessageTextWriter, TextsNoRecordNamesAreCutOffBeforeTheNewOne) {
  const std::string two = Marker(0) + "one\r\n" + Marker(1) + "two\r\n";
  // A slot 1 text long enough that a slot 2 marker lands across a 4 KiB look-back step.
  const std::string long_two = Marker(0) + "one\r\n" + Marker(1) + std::string(5000, 'b') + "\r\n";
  const std::string straddling = Marker(2) + std::string(4091 - 2, 'c') + "\r\n";
  const struct {
    const char* name;
    std::string before;
    int16_t n;
    std::string kept;  // what stays before the new message's marker
  } cases[] = {
      {"nothing left over", two, 3, two},
      {"a whole text of the slot", two + Marker(2) + "orphan\r\n", 3, two},
      {"a text cut short", two + Marker(2) + "orph", 3, two},
      {"two failed tries", two + Marker(2) + "x\r\n" + Marker(2) + "y\r\n", 3, two},
      {"a later slot too", two + Marker(2) + "x\r\n" + Marker(3) + "y\r\n", 3, two},
      {"the first slot of a file", Marker(0) + "orphan\r\n", 11, ""},
      {"an LF after a line end begins no marker",
       two + "\n" + Marker(2).substr(0, 5) + "\r\n", 3, two + "\n" + Marker(2)},
      {"a marker across the look-back's steps", long_two + straddling, 3, long_two},
      {"a caller's line that only looks like one", two + "x" + Marker(2), 3,
       two + "x" + Marker(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryEnv env;
    const std::string file = c.n == 11 ? "C:\\AREA\\GTMSGS\\00002.MES" : kFile;
    env.Put(file, c.before);
    MessageTextWriter w;
    ASSERT_TRUE(w.Open(env, "C:\\AREA", c.n).ok());
    ASSERT_TRUE(w.WriteLine("new").ok());
    ASSERT_TRUE(w.Close().ok());
    const int slot = (c.n - 1) % 10;
    EXPECT_EQ(env.Get(file), c.kept + Marker(slot) + "new\r\n");
  }
}

}  // namespace
}  // namespace kesto

#include "msgbase/message_text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kesto {
namespace {

// Files held in memory by DOS path; reads of a file can be made to fail from a byte offset on.
class MemoryEnv : public Env {
 public:
  struct Entry {
    std::string bytes;
    uint64_t fail_from = UINT64_MAX;  // reads starting at or beyond this offset fail
    int failures_left = -1;           // -1: every such read fails
  };

  class MemoryFile : public File {
   public:
    explicit MemoryFile(Entry* e) : e_(e) {}
    Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
      *got = 0;
      if (offset >= e_->fail_from && e_->failures_left != 0) {
        if (e_->failures_left > 0) --e_->failures_left;
        return Status::Error(kDosReadError);
      }
      if (offset >= e_->bytes.size()) return Status::Ok();
      *got = std::min<size_t>(n, e_->bytes.size() - offset);
      std::memcpy(buf, e_->bytes.data() + offset, *got);
      return Status::Ok();
    }
    Status WriteAt(uint64_t, const void*, size_t) override { return Status::Error(5); }
    Status Size(uint64_t* size) override {
      *size = e_->bytes.size();
      return Status::Ok();
    }
    Status Truncate(uint64_t) override { return Status::Error(5); }
    Status Lock() override { return Status::Ok(); }
    Status Unlock() override { return Status::Ok(); }
    Status Close() override { return Status::Ok(); }

   private:
    Entry* e_;
  };

  std::map<std::string, Entry> files;
  std::vector<std::string> opened;  // every open asked for, in order

  Status OpenFile(const std::string& p, OpenMode, std::unique_ptr<File>* out) override {
    opened.push_back(p);
    auto it = files.find(p);
    if (it == files.end()) return Status::Error(kDosFileNotFound);
    *out = std::make_unique<MemoryFile>(&it->second);
    return Status::Ok();
  }
  Status DeleteFile(const std::string&) override { return Status::Error(5); }
  Status MakeDir(const std::string&) override { return Status::Error(5); }
  Status RemoveDir(const std::string&) override { return Status::Error(5); }
  Status ChangeDir(const std::string&) override { return Status::Error(5); }
  Status FindFile(const std::string&, uint64_t*) override { return Status::Error(2); }
  bool ProgramExists(const std::string&) override { return false; }
  std::string HostPath(const std::string& p) override { return p; }
  bool GetVar(const std::string&, std::string*) override { return false; }
  int64_t FreeBytes() override { return -1; }
  LocalTime Now() override { return {}; }
  Status RunChild(const std::string&, const std::string&, uint16_t*) override {
    return Status::Error(2);
  }
};

const std::string kDir = "C:\\GT\\MSG\\GEN";

std::string Marker(int slot) { return std::string("\x18SOM") + char('0' + slot) + "\r\n"; }

// The text of message n as the reader gives it; "<missing>" when its marker is not found and
// "<no file>" when its file does not open.
std::vector<std::string> Text(MessageTextReader& r, int16_t n) {
  if (!r.Open(kDir, n)) return {"<no file>"};
  if (!r.Seek((n - 1) % 10)) return {"<missing>"};
  std::vector<std::string> lines;
  std::string line;
  while (r.NextLine(&line)) {
    lines.push_back(line);
    if (lines.size() > 100000) break;  // a reader that never ends fails here, not by hanging
  }
  return lines;
}

using Lines = std::vector<std::string>;

TEST(MessageTextReader, MessagesInOrderTakeTheirOwnLinesOnly) {
  MemoryEnv env;
  env.files[kDir + "\\GTMSGS\\00001.MES"].bytes =
      Marker(0) + "first\r\nsecond line\r\n" + Marker(1) + "\r\nafter empty\r\n" + Marker(2) +
      Marker(3) + "three\r\n";
  MessageTextReader r(env);
  EXPECT_EQ(Text(r, 1), (Lines{"first", "second line"}));
  // Found on the line that ended message 1.
  EXPECT_EQ(Text(r, 2), (Lines{"", "after empty"}));
  // A marker right after a marker: no text at all.
  EXPECT_EQ(Text(r, 3), Lines{});
  EXPECT_EQ(Text(r, 4), Lines{"three"});
  EXPECT_EQ(env.opened.size(), 1u);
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
    env.files[kDir + "\\GTMSGS\\00001.MES"].bytes = c.file;
    MessageTextReader r(env);
    EXPECT_EQ(Text(r, 1), c.slot0) << c.name;
  }
}

TEST(MessageTextReader, NewFileForgetsTheLastLine) {
  // Message 15 ends on the marker of slot 5 in 00002.MES; 16..20 are skipped; message 26 is
  // slot 5 of 00003.MES and must be found by its own marker there.
  MemoryEnv env;
  env.files[kDir + "\\GTMSGS\\00002.MES"].bytes =
      Marker(4) + "fifteen\r\n" + Marker(5) + "sixteen\r\n";
  std::string three;
  for (int slot = 0; slot <= 5; ++slot) three += Marker(slot) + "t" + char('0' + slot) + "\r\n";
  env.files[kDir + "\\GTMSGS\\00003.MES"].bytes = three;
  MessageTextReader r(env);
  EXPECT_EQ(Text(r, 15), Lines{"fifteen"});
  EXPECT_TRUE(r.Holds(kDir, 20));
  EXPECT_FALSE(r.Holds(kDir, 21));
  EXPECT_EQ(Text(r, 26), Lines{"t5"});
}

TEST(MessageTextReader, MissingMarkerSkipsOnlyThatMessage) {
  MemoryEnv env;
  env.files[kDir + "\\GTMSGS\\00001.MES"].bytes =
      Marker(0) + "zero\r\n" + Marker(1) + "one\r\n" + Marker(3) + "three\r\n";
  MessageTextReader r(env);
  EXPECT_EQ(Text(r, 1), Lines{"zero"});
  EXPECT_EQ(Text(r, 3), Lines{"<missing>"});  // runs to the end of the file and stops
  EXPECT_EQ(Text(r, 4), Lines{"three"});      // its marker was passed by the failed search
  EXPECT_EQ(Text(r, 5), Lines{"<missing>"});
  EXPECT_EQ(env.opened.size(), 1u);
}

TEST(MessageTextReader, FailedOpenIsRememberedUntilAnotherFile) {
  MemoryEnv env;
  env.files[kDir + "\\GTMSGS\\00002.MES"].bytes = Marker(0) + "eleven\r\n";
  MessageTextReader r(env);
  EXPECT_EQ(Text(r, 1), Lines{"<no file>"});
  EXPECT_EQ(Text(r, 2), Lines{"<no file>"});
  EXPECT_EQ(env.opened, (std::vector<std::string>{kDir + "\\GTMSGS\\00001.MES"}));
  EXPECT_EQ(Text(r, 11), Lines{"eleven"});
  // The same file number in another area is another file.
  EXPECT_FALSE(r.Holds(kDir + "X", 11));
  r.Close();
  EXPECT_FALSE(r.Holds(kDir, 11));
  EXPECT_FALSE(r.is_open());
}

TEST(MessageTextReader, ReadErrorGivesOneErrorLineAndEndsTheMessage) {
  // The reader's buffer is refilled at 4096; make that refill fail.
  const std::string head = Marker(0) + "ok\r\n";
  std::string filler;
  while (head.size() + filler.size() + 6 < 4096) filler += "f\r\n";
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
      {"error while searching, lasting", std::string(5000, 'x') + "\r\n" + Marker(0), -1,
       {"KESTO ERROR"}, {"KESTO ERROR"}},
  };
  for (const Case& c : cases) {
    MemoryEnv env;
    MemoryEnv::Entry& e = env.files[kDir + "\\GTMSGS\\00001.MES"];
    e.bytes = c.file;
    e.fail_from = 4096;
    e.failures_left = c.failures;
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

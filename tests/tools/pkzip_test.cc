/*
 * Runs the pkzip program as a child process in a scratch work folder and checks the archives it
 * makes with unzip, so the program is not judged by its own reading of them. The fixture holds the
 * folder, starts the program, and unpacks or lists an archive; each test first writes its input
 * under work/, then zips, then compares exit codes, member names and bytes. Failing runs are
 * checked as well: they must exit non-zero, leave an existing archive as it was and keep standard
 * output empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

using testing::ChildResult;
using testing::ProgramPath;
using testing::RunChild;
using testing::Shell;

// Repeatable noise from a linear congruential generator that wraps at 32 bits: the same n and seed
// give the same bytes. Seed 7 steps to 3429651764, whose bits 16 to 23 make the first byte 0x6C.
std::string Bytes(size_t n, unsigned seed) {
  std::string s;
  unsigned x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // The low byte of such a generator repeats every 256 steps and would compress well; the higher
    // bits do not.
    s += static_cast<char>((x >> 16) & 0xFF);
  }
  return s;
}

class PkzipTest : public ::testing::Test {
 protected:
  // work_ already has its value here, because member initializers run before the constructor body.
  PkzipTest() { std::filesystem::create_directory(work_); }

  // Takes args by value, so putting the program path in front leaves the caller's list alone.
  ChildResult Zip(std::vector<std::string> args) {
    args.insert(args.begin(), ProgramPath("pkzip"));
    return RunChild({work_, args, scratch_.str() + "/stderr" + std::to_string(++runs_)});
  }
  // Unzips the archive with Debian's unzip into a fresh folder and returns its path.
  std::string Unzip(const std::string& archive) {
    const std::string out = scratch_.str() + "/unzipped" + std::to_string(++runs_);
    // EXPECT, not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value; the path comes back even after a failure.
    EXPECT_EQ(0, Shell("unzip -qq -o '" + work_ + "/" + archive + "' -d '" + out + "'"));
    return out;
  }
  std::string MemberList(const std::string& archive) {
    const std::string list = scratch_.str() + "/list" + std::to_string(++runs_);
    EXPECT_EQ(0, Shell("unzip -Z1 '" + work_ + "/" + archive + "' > '" + list + "'"));
    return ReadFile(list);
  }
  // Binary mode keeps every byte as stored. A file that cannot be opened reads as an empty string.
  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The work directory the program runs in, and beside it room for what the test collects.
  TempDir scratch_;
  // Built from scratch_, so it must stay declared after it.
  std::string work_ = scratch_.str() + "/work";
  // Another name for scratch_, not a second folder: a file written as "work/X" through it is X in
  // the program's work directory.
  TempDir& dir_ = scratch_;
  // Shared by all the helpers, so no two calls in a test reuse an output path.
  int runs_ = 0;
};

TEST_F(PkzipTest, CreatesAnArchiveThatUnzipTestsAndRestoresByteForByte) {
  // The noise hardly shrinks, so the 50000 equal letters are what bring the archive below 350000
  // bytes.
  const std::string packet = Bytes(300000, 7) + std::string(50000, 'A');
  dir_.Write("work/KESTO.MSG", packet);
  ChildResult r = Zip({"-A", "-O", "KESTO.RDR", "KESTO.MSG"});
  ASSERT_EQ(0, r.exit_code);
  EXPECT_EQ(0, Shell("unzip -tqq '" + work_ + "/KESTO.RDR' > /dev/null"));
  EXPECT_EQ("KESTO.MSG\n", MemberList("KESTO.RDR"));
  EXPECT_EQ(packet, ReadFile(Unzip("KESTO.RDR") + "/KESTO.MSG"));
  // Deflated, not stored: the repeated tail compresses.
  EXPECT_LT(std::filesystem::file_size(dir_.path() / "work/KESTO.RDR"), packet.size());
}

// Members of every size around the pieces they are read in, and QWK index members (deflated
// at another level), come back whole from one archive.
TEST_F(PkzipTest, MembersOfEverySizeRestoreByteForByte) {
  const std::vector<std::pair<std::string, std::string>> members = {
      {"EMPTY.DAT", ""},
      {"ONE.DAT", "x"},
      {"PIECE.DAT", Bytes(65536, 3)},
      {"PIECE1.DAT", Bytes(65537, 4)},
      {"LONG.MSG", std::string(200000, ' ') + Bytes(70000, 5)},
      {"001.NDX", std::string(5000, '\x81')},
      {"personal.ndx", Bytes(9, 6)},
  };
  std::vector<std::string> args = {"-A", "-O", "ALL.QWK"};
  for (const auto& [name, bytes] : members) {
    dir_.Write("work/" + name, bytes);
    args.push_back(name);
  }
  ASSERT_EQ(0, Zip(args).exit_code);
  EXPECT_EQ(0, Shell("unzip -tqq '" + work_ + "/ALL.QWK' > /dev/null"));
  const std::string out = Unzip("ALL.QWK");
  for (const auto& [name, bytes] : members) {
    EXPECT_EQ(bytes, ReadFile(out + "/" + name)) << name;
  }
}

TEST_F(PkzipTest, AddsToAnExistingArchiveAndReplacesAMemberOfTheSameName) {
  dir_.Write("work/ONE.TXT", "first version");
  dir_.Write("work/TWO.TXT", "second file");
  ASSERT_EQ(0, Zip({"-A", "-O", "P.RDR", "ONE.TXT"}).exit_code);
  dir_.Write("work/ONE.TXT", "first file, changed");
  // The names are given in the opposite order to the list expected below: the replaced ONE.TXT
  // stays first, and the new TWO.TXT follows it.
  ASSERT_EQ(0, Zip({"-A", "-O", "P.RDR", "TWO.TXT", "ONE.TXT"}).exit_code);
  EXPECT_EQ(0, Shell("unzip -tqq '" + work_ + "/P.RDR' > /dev/null"));
  EXPECT_EQ("ONE.TXT\nTWO.TXT\n", MemberList("P.RDR"));
  const std::string out = Unzip("P.RDR");
  EXPECT_EQ("first file, changed", ReadFile(out + "/ONE.TXT"));
  EXPECT_EQ("second file", ReadFile(out + "/TWO.TXT"));
}

TEST_F(PkzipTest, NamesMembersByThePlainFileName) {
  dir_.Write("work/sub/deeper/DATA.MSG", "x");
  // Lower-case switches are accepted too.
  ASSERT_EQ(0, Zip({"-a", "-o", "D.RDR", "sub/deeper/DATA.MSG"}).exit_code);
  EXPECT_EQ("DATA.MSG\n", MemberList("D.RDR"));
}

TEST_F(PkzipTest, FailsWithoutTouchingTheArchive) {
  dir_.Write("work/GOOD.TXT", "good");
  ASSERT_EQ(0, Zip({"-A", "-O", "K.RDR", "GOOD.TXT"}).exit_code);
  // The whole archive is kept as bytes, so even a rewrite with the same members but other header
  // fields would show.
  const std::string before = dir_.Read("work/K.RDR");
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"-A", "-O", "K.RDR", "GOOD.TXT", "MISSING.TXT"}},  // one file missing
      {{"-A", "-O", "K.RDR"}},                              // no file at all
      {{"-A", "-Q", "K.RDR", "GOOD.TXT"}},                  // unknown switch
  };
  for (const Case& c : cases) {
    ChildResult r = Zip(c.args);
    EXPECT_NE(0, r.exit_code) << c.args.back();
    EXPECT_EQ(before, dir_.Read("work/K.RDR")) << c.args.back();
  }
  dir_.Write("work/NOTZIP.RDR", "this is not an archive");
  EXPECT_NE(0, Zip({"-A", "-O", "NOTZIP.RDR", "GOOD.TXT"}).exit_code);
  EXPECT_EQ("this is not an archive", dir_.Read("work/NOTZIP.RDR"));
}

TEST_F(PkzipTest, NeverReadsStandardInputAndWritesNothingToTheCallersLine) {
  dir_.Write("work/A.TXT", "a");
  const std::string out = scratch_.str() + "/stdout";
  ChildResult r = RunChild({work_, {ProgramPath("pkzip"), "-A", "-O", "A.RDR", "MISSING"}, ""},
                           30, out);
  EXPECT_NE(0, r.exit_code);
  EXPECT_EQ("", ReadFile(out));
}

}  // namespace
}  // namespace kesto

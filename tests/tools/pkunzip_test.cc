/*
 * Runs the pkunzip program as a child process on archives built by a small Python script, then
 * judges it by exit code, file contents and the set of names left on disk. The child runs in a
 * work folder inside a scratch folder, and a sentinel file lies beside the work folder, so a
 * member that escapes shows up as an extra name or a changed sentinel. A test builds an archive,
 * extracts it and compares the listing with the exact set it expects. Exit code 1 goes together
 * with the good members still being written.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::ProgramPath;
using testing::RunChild;
using testing::Shell;

// Builds archives the way a hostile caller could: Python's zipfile with names, modes and
// sizes set by hand. Each line of the body is a call of add(name, data, mode).
const char kArchiveBuilder[] = R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
def add(name, data, mode=0o100644):
    i = zipfile.ZipInfo("x", (2020, 1, 1, 0, 0, 0))
    i.filename = name
    i.orig_filename = name
    i.create_system = 3
    i.external_attr = mode << 16
    i.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(i, data)
)";

class PkunzipTest : public ::testing::Test {
 protected:
  // The work folder must exist before a child can start in it. victim.txt sits one level above,
  // just where a name beginning with "../" would land.
  PkunzipTest() {
    fs::create_directory(work_);
    scratch_.Write("victim.txt", "keep me");
  }

  // The body is Python source placed between the definition of add and z.close(), so it has to end
  // with a newline. Closing writes the central directory, without which the file is no complete
  // archive. A failed ASSERT_EQ here leaves this helper alone; the calling test runs on.
  void BuildArchive(const std::string& archive, const std::string& body) {
    scratch_.Write("build.py", std::string(kArchiveBuilder) + body + "z.close()\n");
    ASSERT_EQ(0, Shell("python3 '" + scratch_.str() + "/build.py' '" + work_ + "/" + archive + "'"));
    // The script has to go, because Tree lists the whole scratch folder and would report it as an
    // unexpected file.
    fs::remove(scratch_.path() / "build.py");
  }

  // The program runs inside work_, so the plain archive name resolves there and members land
  // there. The exit code is handed back unchecked, since many tests expect a failure.
  ChildResult Unzip(const std::string& archive) {
    return RunChild({work_, {ProgramPath("pkunzip"), "-O", archive}, scratch_.str() + "/stderr"});
  }

  // Everything under the test's folder except the archive and the captured stderr, with "@"
  // after a symlink and "/" after a directory.
  std::set<std::string> Tree(const std::string& archive) {
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(scratch_.path());
         it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = fs::relative(it->path(), scratch_.path()).string();
      // Skipping "work" drops just that one entry: the iterator still descends into the folder,
      // and its contents appear with the prefix "work/".
      if (rel == "stderr" || rel == "work/" + archive || rel == "work") continue;
      // The symlink test has to come first, because is_directory() follows links and would mark a
      // link to a directory with "/".
      if (it->is_symlink()) rel += "@";
      else if (it->is_directory()) rel += "/";
      names.insert(rel);
    }
    return names;
  }

  std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // scratch_ must stay declared before work_, whose initializer reads it; members are initialized
  // in the order of declaration.
  TempDir scratch_;
  std::string work_ = scratch_.str() + "/work";
};

TEST_F(PkunzipTest, ExtractsWhatPkzipPackedAndReplacesOlderFiles) {
  std::string packet;
  // The bytes run through the values 0 to 250 in a cycle of 251 (0, 138, 25, ...), so NUL, CR, LF
  // and Ctrl-Z all occur, and a text conversion or a stop at Ctrl-Z would change the result.
  for (int i = 0; i < 20000; ++i) packet += static_cast<char>((i * 7919) % 251);
  scratch_.Write("work/KESTO.BAG", packet);
  scratch_.Write("work/NOTE.TXT", "note");
  ASSERT_EQ(0, RunChild({work_, {ProgramPath("pkzip"), "-A", "-O", "KESTO.PCK", "KESTO.BAG",
                                 "NOTE.TXT"}, ""}).exit_code);
  // One member now meets an older file of a different length and the other meets none, so both
  // replacing and creating are covered.
  scratch_.Write("work/KESTO.BAG", "an older reply packet");
  fs::remove(fs::path(work_) / "NOTE.TXT");
  // An XMODEM upload arrives padded with Ctrl-Z to a whole block.
  {
    // The padding follows the archive's end record, which therefore no longer ends the file. The
    // enclosing block closes the stream, so the bytes are written out before the child opens the
    // archive.
    std::ofstream pad(fs::path(work_) / "KESTO.PCK", std::ios::binary | std::ios::app);
    pad << std::string(77, '\x1A');
  }
  ChildResult r = Unzip("KESTO.PCK");
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(packet, scratch_.Read("work/KESTO.BAG"));
  EXPECT_EQ("note", scratch_.Read("work/NOTE.TXT"));
  // The extra parentheses keep the commas inside the braces from being taken as separate macro
  // arguments.
  EXPECT_EQ((std::set<std::string>{"victim.txt", "work/KESTO.BAG", "work/NOTE.TXT"}),
            Tree("KESTO.PCK"));
}

TEST_F(PkunzipTest, RefusesMembersThatAreNotPlainRegularFilesAndKeepsTheRest) {
  // The absolute target lies inside the scratch folder, so Tree would see the file if the program
  // wrote it.
  const std::string abs = scratch_.str() + "/abs-target";
  // Backslashes pass through two languages: four in the C++ literal are two in the Python source
  // and one in the member name. The octal modes give the file type: 0o120000 a symlink, 0o040000 a
  // directory, 0o020000 a character device.
  struct Case {
    std::string what;
    std::string call;
  } cases[] = {
      {"parent", "add('../escaped', b'evil')"},
      {"parent deeper", "add('a/../../escaped', b'evil')"},
      {"absolute", "add('" + abs + "', b'evil')"},
      {"subdirectory", "add('sub/inner', b'evil')"},
      {"backslash parent", "add('..\\\\escaped', b'evil')"},
      {"backslash path", "add('sub\\\\inner', b'evil')"},
      {"drive letter", "add('C:escaped', b'evil')"},
      {"dot dot", "add('..', b'evil')"},
      {"empty name", "add('', b'evil')"},
      {"symlink", "add('LINK', b'../victim.txt', 0o120777)"},
      {"directory", "add('DIR/', b'', 0o40755)"},
      {"device", "add('DEV', b'', 0o20644)"},
  };
  for (const Case& c : cases) {
    // A new work folder for each case keeps GOOD.BAG from an earlier round from satisfying this
    // one. Files outside it stay, so an escape in one case also fails the cases after it.
    fs::remove_all(work_);
    fs::create_directory(work_);
    BuildArchive("HOSTILE.PCK", "add('GOOD.BAG', b'good')\n" + c.call + "\n");
    ChildResult r = Unzip("HOSTILE.PCK");
    EXPECT_EQ(1, r.exit_code) << c.what;
    EXPECT_EQ((std::set<std::string>{"victim.txt", "work/GOOD.BAG"}), Tree("HOSTILE.PCK"))
        << c.what;
    EXPECT_EQ("good", scratch_.Read("work/GOOD.BAG")) << c.what;
    EXPECT_EQ("keep me", scratch_.Read("victim.txt")) << c.what;
  }
}

TEST_F(PkunzipTest, RefusesABombByItsRealSizeAndLeavesNoTemporaryFile) {
  // 100 MiB of zeros compress to about 100 KiB.
  BuildArchive("BOMB.PCK", "add('BOMB.BAG', bytes(100 * 1024 * 1024))\nadd('SMALL.BAG', b'ok')\n");
  // Makes sure the archive itself is small, so that the refusal has to come from the size of the
  // inflated data.
  ASSERT_LT(fs::file_size(fs::path(work_) / "BOMB.PCK"), 1024u * 1024u);
  EXPECT_EQ(1, Unzip("BOMB.PCK").exit_code);
  // SMALL.BAG comes after the bomb and must still be extracted. The exact set also catches a
  // partial BOMB.BAG or a temporary file under whatever name.
  EXPECT_EQ((std::set<std::string>{"victim.txt", "work/SMALL.BAG"}), Tree("BOMB.PCK"));
}

TEST_F(PkunzipTest, RefusesABombWhoseHeadersUnderstateItsSize) {
  // The sizes in both headers claim 1000 bytes; the data inflate to 40 MiB.
  BuildArchive("LIAR.PCK", "add('LIAR.BAG', bytes(40 * 1024 * 1024))\n");
  // Overwrites the uncompressed size at offset 22 of the local header and offset 24 of the central
  // one. The compressed size stays as it was, so the whole stream is still there to inflate. With
  // a single member, the first match of each signature is the right one.
  ASSERT_EQ(0, Shell("python3 -c \"import struct,sys\n"
                     "p=sys.argv[1]; d=bytearray(open(p,'rb').read())\n"
                     "l=d.find(b'PK\\x03\\x04'); struct.pack_into('<I', d, l+22, 1000)\n"
                     "c=d.find(b'PK\\x01\\x02'); struct.pack_into('<I', d, c+24, 1000)\n"
                     "open(p,'wb').write(d)\" '" + work_ + "/LIAR.PCK'"));
  EXPECT_EQ(1, Unzip("LIAR.PCK").exit_code);
  EXPECT_EQ((std::set<std::string>{"victim.txt"}), Tree("LIAR.PCK"));
}

TEST_F(PkunzipTest, LimitsTheTotalOfAllMembers) {
  // Each member alone is under the 32 MiB limit, but together they make 40 MiB. The first is kept
  // whole and the second is refused, so the running total decides, in archive order.
  BuildArchive("TWO.PCK", "add('ONE.BAG', bytes(20 * 1024 * 1024))\n"
                          "add('TWO.BAG', bytes(20 * 1024 * 1024))\n");
  EXPECT_EQ(1, Unzip("TWO.PCK").exit_code);
  EXPECT_EQ((std::set<std::string>{"victim.txt", "work/ONE.BAG"}), Tree("TWO.PCK"));
  EXPECT_EQ(20u * 1024u * 1024u, fs::file_size(fs::path(work_) / "ONE.BAG"));
}

// Many members take time in proportion, and no more than kMaxMembers of them are written.
TEST_F(PkunzipTest, TwentyThousandTinyMembersAreBoundedInTimeAndCount) {
  // The unindented z.close() that BuildArchive appends is what ends this Python loop.
  BuildArchive("MANY.PCK", "for k in range(20000):\n    add('M%05d.TXT' % k, b'x')\n");
  ChildResult r = Unzip("MANY.PCK");
  EXPECT_EQ(1, r.exit_code);
  EXPECT_FALSE(r.timed_out);
  EXPECT_LT(r.seconds, 10.0);
  std::set<std::string> expected = {"victim.txt"};
  char name[32];
  // The members written must be the first thousand in archive order, M00000 to M00999; the other
  // 20000 - 1000 = 19000 are counted in the error text below.
  for (int k = 0; k < 1000; ++k) {
    std::snprintf(name, sizeof name, "work/M%05d.TXT", k);
    expected.insert(name);
  }
  EXPECT_EQ(expected, Tree("MANY.PCK"));
  EXPECT_EQ("x", scratch_.Read("work/M00999.TXT"));
  const std::string errors = scratch_.Read("stderr");
  EXPECT_NE(errors.find("19000 members refused: more than 1000 in the archive"),
            std::string::npos) << errors;
}

// Each member weighs at least one 4 KiB block against the 32 MiB limit, an empty one too:
// beside a member of 32 MiB less two blocks, two empty members fit and the third does not.
TEST_F(PkunzipTest, EmptyMembersCountAgainstTheTotal) {
  // The limit is 33554432 bytes. BIG.BAG takes 33546240, E0 brings the total to 33550336 and E1 to
  // exactly 33554432, which still fits; E2 would pass it. Members are numbered from 1 in the
  // message, so E2 is member 4.
  BuildArchive("EMPTY.PCK", "add('BIG.BAG', bytes(32 * 1024 * 1024 - 8192))\n"
                            "for k in range(3):\n    add('E%d.TXT' % k, b'')\n");
  EXPECT_EQ(1, Unzip("EMPTY.PCK").exit_code);
  EXPECT_EQ((std::set<std::string>{"victim.txt", "work/BIG.BAG", "work/E0.TXT", "work/E1.TXT"}),
            Tree("EMPTY.PCK"));
  EXPECT_NE(scratch_.Read("stderr").find("member 4 \"E2.TXT\" too large"), std::string::npos)
      << scratch_.Read("stderr");
}

TEST_F(PkunzipTest, ReplacesAnExistingSymlinkInsteadOfFollowingIt) {
  // Following the first link would overwrite victim.txt, and following the dangling one would
  // create planted.txt beside the work folder. Both names must end up as regular files, listed
  // without "@".
  fs::create_symlink("../victim.txt", fs::path(work_) / "KESTO.BAG");
  fs::create_symlink("../planted.txt", fs::path(work_) / "OTHER.BAG");  // dangling
  BuildArchive("K.PCK", "add('KESTO.BAG', b'reply')\nadd('OTHER.BAG', b'other')\n");
  EXPECT_EQ(0, Unzip("K.PCK").exit_code);
  EXPECT_EQ((std::set<std::string>{"victim.txt", "work/KESTO.BAG", "work/OTHER.BAG"}),
            Tree("K.PCK"));
  EXPECT_EQ("keep me", scratch_.Read("victim.txt"));
  EXPECT_EQ("reply", scratch_.Read("work/KESTO.BAG"));
  EXPECT_EQ("other", scratch_.Read("work/OTHER.BAG"));
}

TEST_F(PkunzipTest, ReplacesAFileWhoseNameDiffersOnlyInCase) {
  // DOS names ignore case: an upload's KESTO.BAG must not sit beside an older kesto.bag that
  // a case-blind lookup could still find.
  scratch_.Write("work/kesto.bag", "older upload");
  BuildArchive("K.PCK", "add('KESTO.BAG', b'newer upload')\n");
  EXPECT_EQ(0, Unzip("K.PCK").exit_code);
  // The older spelling of the name survives and takes the new contents, so a single file is left.
  EXPECT_EQ((std::set<std::string>{"victim.txt", "work/kesto.bag"}), Tree("K.PCK"));
  EXPECT_EQ("newer upload", scratch_.Read("work/kesto.bag"));
}

TEST_F(PkunzipTest, FailsOnAMissingOrDamagedArchive) {
  EXPECT_EQ(1, Unzip("NONE.PCK").exit_code);
  // 500 bytes without any ZIP signature: the file opens but holds no archive, unlike NONE.PCK,
  // which does not exist.
  scratch_.Write("work/JUNK.PCK", std::string(500, 'j'));
  EXPECT_EQ(1, Unzip("JUNK.PCK").exit_code);
  EXPECT_EQ((std::set<std::string>{"victim.txt"}), Tree("JUNK.PCK"));
}

}  // namespace
}  // namespace kesto

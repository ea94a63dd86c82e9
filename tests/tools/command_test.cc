/*
 * Runs the command program as a child process and judges its copy command by the exit code and by
 * what is left on disk. The fixture makes a work folder to start in and one folder for each DOS
 * drive, which the child learns of through environment variables. Tests write fixture files, run a
 * command line, then compare the complete set of files and their bytes, so a stray file fails a
 * test as surely as a wrong copy.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::ProgramPath;
using testing::RunChild;

// A board with two DOS drives: C: and D: are folders of the test; the program starts in the
// work directory, which lies on neither.
class CommandTest : public ::testing::Test {
 protected:
  // The folders are dl and Up while the commands also say DL, Dl, UP and up, so the copies work
  // only if DOS paths match whatever their case.
  CommandTest() {
    fs::create_directories(scratch_.path() / "work");
    fs::create_directories(scratch_.path() / "cdrive" / "dl");
    fs::create_directories(scratch_.path() / "ddrive" / "Up");
  }

  ChildResult Command(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {ProgramPath("command")};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunChild({scratch_.str() + "/work", argv, scratch_.str() + "/stderr"}, 30,
                    scratch_.str() + "/stdout",
                    {"KESTO_DRIVE_C=" + scratch_.str() + "/cdrive",
                     "KESTO_DRIVE_D=" + scratch_.str() + "/ddrive"});
  }

  // Regular files anywhere below the test folder, by relative path. The child's captured output at
  // the top is left out, and so are directories.
  std::set<std::string> Files() {
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(scratch_.path());
         it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = fs::relative(it->path(), scratch_.path()).string();
      if (it->is_regular_file() && rel != "stderr" && rel != "stdout") names.insert(rel);
    }
    return names;
  }

  TempDir scratch_;
};

// The destination may be a file or a directory, and a directory takes the source's name as it
// stands on disk: d:/up/Kesto.Pck copied to "." arrives as kesto.pck. One case passes the whole
// command in a single argument, and the last gives the source as a host path.
TEST_F(CommandTest, CopiesBetweenDosPathsIntoAFileOrADirectory) {
  struct Case {
    std::vector<std::string> words;
    std::string from;  // fixture file, relative to the test folder
    std::string to;    // where the copy must appear
  } cases[] = {
      {{"/c", "copy", "KESTO.RDR", "C:\\DL\\KESTO.RDR"}, "work/KESTO.RDR", "cdrive/dl/KESTO.RDR"},
      {{"/c", "copy", "KESTO.RDR", "c:\\Dl"}, "work/KESTO.RDR", "cdrive/dl/KESTO.RDR"},
      {{"/c", "copy", "KESTO.RDR", "C:/DL/"}, "work/KESTO.RDR", "cdrive/dl/KESTO.RDR"},
      {{"/C", "COPY", "D:\\UP\\KESTO.PCK", "KESTO.PCK"}, "ddrive/Up/kesto.pck", "work/KESTO.PCK"},
      {{"/c", "copy", "d:/up/Kesto.Pck", "."}, "ddrive/Up/kesto.pck", "work/kesto.pck"},
      {{"/c copy D:\\Up\\kesto.pck KESTO.PCK"}, "ddrive/Up/kesto.pck", "work/KESTO.PCK"},
      {{"/c", "copy", scratch_.str() + "/ddrive/Up/kesto.pck", "C:\\DL\\REPLY.PCK"},
       "ddrive/Up/kesto.pck", "cdrive/dl/REPLY.PCK"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string what = "case " + std::to_string(++n);
    // Each case starts from empty folders, so the file set holds just its own source and copy.
    fs::remove_all(scratch_.path() / "work");
    fs::remove_all(scratch_.path() / "cdrive" / "dl");
    fs::remove_all(scratch_.path() / "ddrive" / "Up");
    fs::create_directories(scratch_.path() / "work");
    fs::create_directories(scratch_.path() / "cdrive" / "dl");
    fs::create_directories(scratch_.path() / "ddrive" / "Up");
    // The explicit length keeps the NUL and the byte after it: 12 characters of text, CR, LF,
    // Ctrl-Z, NUL and 0xFF make 17. A copy that stopped at Ctrl-Z or changed line ends would show.
    std::string bytes("packet bytes\r\n\x1A\0\xFF", 17);
    bytes += what;
    scratch_.Write(c.from, bytes);
    ChildResult r = Command(c.words);
    EXPECT_EQ(0, r.exit_code) << what << ": " << scratch_.Read("stderr");
    EXPECT_EQ((std::set<std::string>{c.from, c.to}), Files()) << what;
    EXPECT_EQ(bytes, scratch_.Read(c.to)) << what;
    EXPECT_EQ("", scratch_.Read("stdout")) << what;
  }
}

TEST_F(CommandTest, ReplacesAnExistingDestination) {
  scratch_.Write("work/KESTO.RDR", "new");
  // The older file is the longer one, so overwriting without truncating would leave its tail
  // behind.
  scratch_.Write("cdrive/dl/KESTO.RDR", "an older and longer packet");
  EXPECT_EQ(0, Command({"/c", "copy", "KESTO.RDR", "C:\\DL"}).exit_code);
  EXPECT_EQ("new", scratch_.Read("cdrive/dl/KESTO.RDR"));
}

// The cases share one fixture, which must survive them all. That matters most for the copies onto
// itself, where truncating the destination first would destroy the source.
TEST_F(CommandTest, FailsWhenNoCopyIsMade) {
  scratch_.Write("work/KESTO.RDR", "keep");
  struct Case {
    std::vector<std::string> words;
  } cases[] = {
      {{"/c", "copy", "MISSING.PCK", "KESTO.PCK"}},        // no source
      {{"/c", "copy", "D:\\UP", "KESTO.PCK"}},             // a directory is no file
      {{"/c", "copy", "KESTO.RDR", "Q:\\KESTO.RDR"}},      // a drive without mapping
      {{"/c", "copy", "KESTO.RDR", "C:\\NOSUCH\\X.RDR"}},  // a missing directory
      {{"/c", "copy", "KESTO.RDR", "kesto.rdr"}},          // onto itself
      {{"/c", "copy", "KESTO.RDR", "."}},                  // onto itself, by its directory
      {{"/c", "copy", "KESTO.RDR"}},
      {{"/c", "del", "KESTO.RDR"}},
      {{"copy", "KESTO.RDR", "X.RDR"}},
      {{}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string what = "case " + std::to_string(++n);
    EXPECT_EQ(1, Command(c.words).exit_code) << what;
    EXPECT_EQ((std::set<std::string>{"work/KESTO.RDR"}), Files()) << what;
    EXPECT_EQ("keep", scratch_.Read("work/KESTO.RDR")) << what;
  }
}

}  // namespace
}  // namespace kesto

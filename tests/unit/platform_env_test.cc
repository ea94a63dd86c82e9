/*
 * Runs the host environment made by MakeHostEnv against real temporary directories: DOS paths
 * matched in any case, DOS error numbers, links, removal, drives, program lookup, free space and
 * the clock. In the usual test TempDir lays the files, the environment acts on them by DOS names,
 * and TempDir or std::filesystem then looks at the disk by exact names, so the matching under test
 * does not judge itself. The directory given to MakeHostEnv is the root of drive C and the first
 * current directory. ChangeDir then decides where relative names lead, so the order of calls
 * matters. One File pointer often serves several opens in turn, closed before the disk is looked
 * at.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/posix_env.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// The string is sized from Size and then cut to the count ReadAt reports, so a short read shows up
// as a shorter string in the caller's comparison. An empty file still goes through a ReadAt of 0
// bytes, which has to succeed. The checks are EXPECTs because gtest's ASSERT macros cannot be used
// in a function that returns a value.
std::string ReadAll(File& f) {
  uint64_t size = 0;
  EXPECT_TRUE(f.Size(&size).ok());
  std::string bytes(size, '\0');
  size_t got = 0;
  EXPECT_TRUE(f.ReadAt(0, bytes.data(), bytes.size(), &got).ok());
  bytes.resize(got);
  return bytes;
}

TEST(PosixEnvTest, ExistingNamesMatchInAnyCaseAndNewNamesAreCreatedAsWritten) {
  TempDir dir;
  dir.Write("gt/Msg/message.ctl", "lower");
  auto env = MakeHostEnv(dir.str());

  std::unique_ptr<File> f;
  ASSERT_TRUE(env->OpenFile("\\GT\\MSG\\MESSAGE.CTL", OpenMode::kRead, &f).ok());
  EXPECT_EQ(ReadAll(*f), "lower");
  // The host path carries the names as they are on disk, not as the DOS path spells them.
  EXPECT_EQ(env->HostPath("C:\\GT\\MSG\\MESSAGE.CTL"), dir.str() + "/gt/Msg/message.ctl");

  // A new file lands in the matched directories under the name as the door spells it.
  ASSERT_TRUE(env->OpenFile("\\GT\\MSG\\USER_MSG.CTL", OpenMode::kCreate, &f).ok());
  ASSERT_TRUE(f->WriteAt(0, "new", 3).ok());
  ASSERT_TRUE(f->Close().ok());
  EXPECT_EQ(dir.Read("gt/Msg/USER_MSG.CTL"), "new");

  // kCreate on an existing file of another case truncates that file, not a twin.
  ASSERT_TRUE(env->OpenFile("gt\\msg\\MESSAGE.CTL", OpenMode::kCreate, &f).ok());
  // Closed without a write, so the empty content below can only come from the open itself.
  ASSERT_TRUE(f->Close().ok());
  EXPECT_EQ(dir.Read("gt/Msg/message.ctl"), "");
  // Means something only where the host file system tells cases apart; elsewhere the lower-case
  // file would answer to this name.
  EXPECT_FALSE(dir.Exists("gt/Msg/MESSAGE.CTL"));

  // kOpenOrCreate keeps an existing file of another case as it is, and makes a missing one
  // under the name as written.
  dir.Write("gt/Msg/gtmsgs/00001.mes", "kept");
  ASSERT_TRUE(env->OpenFile("\\GT\\MSG\\GTMSGS\\00001.MES", OpenMode::kOpenOrCreate, &f).ok());
  EXPECT_EQ(ReadAll(*f), "kept");
  ASSERT_TRUE(f->Close().ok());
  EXPECT_FALSE(dir.Exists("gt/Msg/gtmsgs/00001.MES"));
  ASSERT_TRUE(env->OpenFile("\\GT\\MSG\\GTMSGS\\00002.MES", OpenMode::kOpenOrCreate, &f).ok());
  EXPECT_EQ(ReadAll(*f), "");
  ASSERT_TRUE(f->Close().ok());
  EXPECT_TRUE(dir.Exists("gt/Msg/gtmsgs/00002.MES"));

  // The dollar signs are plain characters of the name and reach the disk unchanged.
  ASSERT_TRUE(env->MakeDir("\\KS$WORK$.1").ok());
  EXPECT_TRUE(fs::is_directory(dir.path() / "KS$WORK$.1"));
}

// Three spellings of one name share a directory here, which needs a host file system that tells
// cases apart.
TEST(PosixEnvTest, AnExactNameWinsOverOtherCases) {
  TempDir dir;
  dir.Write("a.txt", "lower");
  dir.Write("A.TXT", "upper");
  dir.Write("A.txt", "mixed");
  auto env = MakeHostEnv(dir.str());
  std::unique_ptr<File> f;
  ASSERT_TRUE(env->OpenFile("A.TXT", OpenMode::kRead, &f).ok());
  EXPECT_EQ(ReadAll(*f), "upper");
  ASSERT_TRUE(env->OpenFile("a.txt", OpenMode::kRead, &f).ok());
  EXPECT_EQ(ReadAll(*f), "lower");
  // No exact entry: the first in byte order.
  ASSERT_TRUE(env->OpenFile("a.TXT", OpenMode::kRead, &f).ok());
  // ASCII capitals sort before small letters, so the order is A.TXT, A.txt, a.txt, and a.TXT,
  // which has no entry of its own, falls to A.TXT.
  EXPECT_EQ(ReadAll(*f), "upper");
}

// A short name in a large directory is matched by trying its spellings, in a small one by
// reading the directory: both find the same entry, the first in byte order.
TEST(PosixEnvTest, OtherCasesMatchTheSameInSmallAndLargeDirectories) {
  // The first letter that differs in case decides. Of 00007.mEs and 00007.Mes the second wins, as
  // M sorts before m; of 00007.meS and 00007.mES the second wins on its E. The last row holds near
  // names only, one with another number and one with a digit less, so nothing matches.
  struct Case {
    std::vector<std::string> present;
    std::string matched;  // empty: none, the name is created as written
  } cases[] = {
      {{"00007.mes"}, "00007.mes"},
      {{"00007.mEs", "00007.Mes"}, "00007.Mes"},
      {{"00007.meS", "00007.mES"}, "00007.mES"},
      {{"00007.MEs", "00007.mes", "00007.meS"}, "00007.MEs"},
      {{"00008.mes", "0007.mes"}, ""},
  };
  for (const bool large : {false, true}) {
    for (const Case& c : cases) {
      TempDir dir;
      // Enough other names to take the directory past one block.
      if (large) {
        // The 500 fillers run from 100.MES to 599.MES; with three digits none of them can match
        // 00007.MES in any case.
        for (int i = 100; i < 600; ++i) dir.Write("GTMSGS/" + std::to_string(i) + ".MES", "");
      }
      // Each file holds its own name, so the content read back tells which entry was opened.
      for (const std::string& name : c.present) dir.Write("GTMSGS/" + name, name);
      auto env = MakeHostEnv(dir.str());
      std::unique_ptr<File> f;
      ASSERT_TRUE(env->OpenFile("\\GTMSGS\\00007.MES", OpenMode::kOpenOrCreate, &f).ok());
      const std::string what = (large ? "large: " : "small: ") + c.present.front();
      // When nothing matches, kOpenOrCreate makes a new file, whose empty content equals the empty
      // matched string.
      EXPECT_EQ(ReadAll(*f), c.matched) << what;
      ASSERT_TRUE(f->Close().ok());
      // No row lays the all-capitals name itself, so it may exist only where the open had to
      // create it.
      EXPECT_EQ(dir.Exists("GTMSGS/00007.MES"), c.matched.empty()) << what;
    }
  }
}

TEST(PosixEnvTest, ReadWriteSizeAndTruncateWorkAtExplicitOffsets) {
  TempDir dir;
  auto env = MakeHostEnv(dir.str());
  std::unique_ptr<File> f;
  ASSERT_TRUE(env->OpenFile("DATA.BIN", OpenMode::kCreate, &f).ok());
  ASSERT_TRUE(f->WriteAt(0, "0123456789", 10).ok());
  // Ten bytes are there, so writing at 12 leaves bytes 10 and 11 as the gap and makes the size 14.
  ASSERT_TRUE(f->WriteAt(12, "XY", 2).ok());  // a gap reads as zero bytes
  uint64_t size = 0;
  ASSERT_TRUE(f->Size(&size).ok());
  EXPECT_EQ(size, 14u);
  char buf[8];
  // Starts at a count no read here can give, so a ReadAt that leaves it untouched is noticed.
  size_t got = 99;
  ASSERT_TRUE(f->ReadAt(8, buf, sizeof buf, &got).ok());
  // Eight bytes are asked for at offset 8 of 14, so 6 come back. The expected string needs its
  // length spelled out because it holds zero bytes.
  EXPECT_EQ(std::string(buf, got), std::string("89\0\0XY", 6));
  // Reading wholly past the end is a success with a count of 0, not an error.
  ASSERT_TRUE(f->ReadAt(20, buf, sizeof buf, &got).ok());
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(f->Truncate(4).ok());
  ASSERT_TRUE(f->Close().ok());
  EXPECT_EQ(dir.Read("DATA.BIN"), "0123");

  // kReadWrite keeps the content; writes land in place.
  ASSERT_TRUE(env->OpenFile("data.bin", OpenMode::kReadWrite, &f).ok());
  // Offsets 1 and 2 are replaced and the rest stays: 0123 becomes 0ab3.
  ASSERT_TRUE(f->WriteAt(1, "ab", 2).ok());
  ASSERT_TRUE(f->Close().ok());
  EXPECT_EQ(dir.Read("DATA.BIN"), "0ab3");
}

TEST(PosixEnvTest, FailuresCarryTheNearestDosErrorNumber) {
  TempDir dir;
  dir.Write("GT/GT.CNF", "x");
  dir.Write("GT/FULL/KEEP", "x");
  auto env = MakeHostEnv(dir.str());
  std::unique_ptr<File> f;
  // The calls run while the array is being filled, from top to bottom and on the same tree; the
  // loop below only compares codes. 2 is a missing last name, 3 a path whose directory part is
  // missing or is a file, and 5 a refused access. For RemoveDir and ChangeDir the last name is
  // itself a directory, so its absence gives 3 and not 2.
  struct Case {
    const char* what;
    Status status;
    uint16_t code;
  } cases[] = {
      {"open missing file", env->OpenFile("\\GT\\NONE.CNF", OpenMode::kRead, &f), 2},
      {"open in missing dir", env->OpenFile("\\NODIR\\GT.CNF", OpenMode::kRead, &f), 3},
      {"read-write missing", env->OpenFile("NONE.CNF", OpenMode::kReadWrite, &f), 2},
      {"create in missing dir", env->OpenFile("\\NODIR\\X", OpenMode::kCreate, &f), 3},
      {"file used as dir", env->OpenFile("\\GT\\GT.CNF\\X", OpenMode::kRead, &f), 3},
      {"open a directory", env->OpenFile("\\GT", OpenMode::kRead, &f), 5},
      {"create over a directory", env->OpenFile("\\GT", OpenMode::kCreate, &f), 5},
      {"unmapped drive", env->OpenFile("Q:\\GT.CNF", OpenMode::kRead, &f), 3},
      {"delete missing", env->DeleteFile("\\GT\\NONE"), 2},
      {"delete in missing dir", env->DeleteFile("\\NODIR\\NONE"), 3},
      {"delete a directory", env->DeleteFile("\\GT"), 5},
      {"mkdir existing", env->MakeDir("\\GT"), 5},
      {"mkdir in missing dir", env->MakeDir("\\NODIR\\SUB"), 3},
      {"rmdir missing", env->RemoveDir("\\NODIR"), 3},
      {"rmdir not empty", env->RemoveDir("\\GT\\FULL"), 5},
      {"chdir missing", env->ChangeDir("\\NODIR"), 3},
      {"chdir to a file", env->ChangeDir("\\GT\\GT.CNF"), 3},
      {"chdir unmapped drive", env->ChangeDir("Q:\\"), 3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status.code(), c.code) << c.what;
  // The opens above share this pointer, and a failed open must not leave a file in it.
  EXPECT_EQ(f, nullptr);

  ASSERT_TRUE(env->OpenFile("\\GT\\GT.CNF", OpenMode::kRead, &f).ok());
  // The refusal follows from the open mode alone: the file on disk is an ordinary one just written
  // by the test.
  EXPECT_EQ(f->WriteAt(0, "y", 1).code(), 5) << "write to a read-only open";
  EXPECT_EQ(f->Truncate(0).code(), 5) << "truncate a read-only open";
  ASSERT_TRUE(f->Close().ok());
  char b;
  size_t got;
  uint64_t size;
  // After Close the object still exists but has no open file, so its calls give 103, a second
  // Close included.
  EXPECT_EQ(f->ReadAt(0, &b, 1, &got).code(), 103);
  EXPECT_EQ(f->WriteAt(0, &b, 1).code(), 103);
  EXPECT_EQ(f->Size(&size).code(), 103);
  EXPECT_EQ(f->Close().code(), 103);
  EXPECT_EQ(dir.Read("GT/GT.CNF"), "x");
}

TEST(PosixEnvTest, DeleteAndDirectoriesUseMatchedNames) {
  TempDir dir;
  dir.Write("ks$work$.1/sample.msg", "m");
  auto env = MakeHostEnv(dir.str());
  ASSERT_TRUE(env->ChangeDir("\\KS$WORK$.1").ok());
  ASSERT_TRUE(env->DeleteFile("SAMPLE.MSG").ok());
  EXPECT_FALSE(dir.Exists("ks$work$.1/sample.msg"));
  // The relative name in the next step is looked up from the root, so the current directory has to
  // move back up first. The directory is empty by then, as RemoveDir refuses a full one with 5.
  ASSERT_TRUE(env->ChangeDir("..").ok());
  ASSERT_TRUE(env->RemoveDir("KS$WORK$.1").ok());
  EXPECT_FALSE(dir.Exists("ks$work$.1"));
}

// The work directory holds what callers send: a relative name (a file there) is never
// opened or found through a link, whatever the open mode and whatever the link's case, and
// nothing is created or truncated at its target. The board's files, named from a root, may
// be links the sysop laid.
TEST(PosixEnvTest, LinksInTheWorkDirectoryAreNeverOpenedOrFound) {
  TempDir dir;
  dir.Write("GT/TARGET.DAT", "board");
  fs::create_directories(dir.path() / "WORK");
  fs::create_symlink(dir.path() / "GT/TARGET.DAT", dir.path() / "WORK/KESTO.BAG");
  // Laid in small letters and asked for in capitals below, so the link is reached through the case
  // matching and not by its exact name.
  fs::create_symlink(dir.path() / "GT/TARGET.DAT", dir.path() / "WORK/kesto.msg");
  // The target does not exist, so a create that followed this link would make GT/NEW.DAT; the
  // check after the loops looks for that.
  fs::create_symlink(dir.path() / "GT/NEW.DAT", dir.path() / "WORK/KESTO.RDR");  // dangling
  fs::create_symlink(dir.path() / "GT/TARGET.DAT", dir.path() / "GT/LINKED.CNF");
  auto env = MakeHostEnv(dir.str());
  ASSERT_TRUE(env->ChangeDir("\\WORK").ok());
  const OpenMode modes[] = {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kCreate,
                            OpenMode::kOpenOrCreate};
  // C:KESTO.BAG names a drive but no root, so it is still relative to the current directory and
  // falls under the same rule.
  for (const char* name : {"KESTO.BAG", "C:KESTO.BAG", "KESTO.MSG", "KESTO.RDR"}) {
    for (OpenMode mode : modes) {
      SCOPED_TRACE(std::string(name) + " mode " + std::to_string(static_cast<int>(mode)));
      std::unique_ptr<File> f;
      EXPECT_EQ(env->OpenFile(name, mode, &f).code(), kDosAccessDenied);
      EXPECT_EQ(f, nullptr);
    }
    uint64_t size = 0;
    // A lookup reports the link as not found, while an open of the same name is denied.
    EXPECT_EQ(env->FindFile(name, &size).code(), kDosFileNotFound) << name;
  }
  EXPECT_EQ(dir.Read("GT/TARGET.DAT"), "board");
  // symlink_status looks at the name itself and follows no link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "GT/NEW.DAT")));

  std::unique_ptr<File> f;
  ASSERT_TRUE(env->OpenFile("\\GT\\LINKED.CNF", OpenMode::kRead, &f).ok());
  EXPECT_EQ(ReadAll(*f), "board");
  uint64_t size = 0;
  EXPECT_TRUE(env->FindFile("\\GT\\LINKED.CNF", &size).ok());
  // The size is that of the target's content, the 5 bytes of "board".
  EXPECT_EQ(size, 5u);
}

// Removal never looks through a link: a link to a directory goes itself, and a tree goes with
// all it holds, the links inside it removed and their targets left alone.
TEST(PosixEnvTest, RemovalTakesLinksThemselvesAndWholeTrees) {
  // BIN is what the three links point to; its program must still be there after the links are
  // removed alone, inside a tree and as the name given to RemoveTree.
  TempDir dir;
  dir.Write("BIN/PKZIP", "program");
  dir.Write("WORK/KESTO.RDR/DEEP/FILE", "x");
  fs::create_directory_symlink(dir.path() / "BIN", dir.path() / "WORK/BINLINK");
  fs::create_directory_symlink(dir.path() / "BIN", dir.path() / "WORK/KESTO.RDR/DEEP/IN");
  fs::create_directory_symlink(dir.path() / "BIN", dir.path() / "WORK/TREELINK");
  fs::create_directories(dir.path() / "WORK/EMPTY");
  auto env = MakeHostEnv(dir.str());
  ASSERT_TRUE(env->ChangeDir("\\WORK").ok());

  ASSERT_TRUE(env->DeleteFile("BINLINK").ok());
  // DeleteFile takes a link to a directory but refuses a real one, even an empty one, so EMPTY is
  // still there for RemoveTree below.
  EXPECT_EQ(env->DeleteFile("EMPTY").code(), kDosAccessDenied);
  ASSERT_TRUE(env->RemoveTree("\\WORK\\kesto.rdr").ok());
  ASSERT_TRUE(env->RemoveTree("TREELINK").ok());
  ASSERT_TRUE(env->RemoveTree("EMPTY").ok());
  EXPECT_EQ(env->RemoveTree("NONE").code(), kDosFileNotFound);
  EXPECT_EQ(env->RemoveTree("\\").code(), kDosAccessDenied);
  // This path leads back to the root, which is refused in this spelling as it is when named
  // directly.
  EXPECT_EQ(env->RemoveTree("\\WORK\\..").code(), kDosAccessDenied);

  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path() / "WORK")) {
    left.push_back(e.path().filename().string());
  }
  // gtest evaluates the message only when the check fails, and then the vector has a first
  // element.
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_EQ(dir.Read("BIN/PKZIP"), "program");
}

TEST(PosixEnvTest, ChangeDirMovesRelativePathsButNotTheProcess) {
  TempDir dir;
  dir.Write("gt/node1/GTUSER.BBS", "drop");
  std::string before = ProcessWorkingDirectory();
  auto env = MakeHostEnv(dir.str());
  ASSERT_TRUE(env->ChangeDir("\\GT\\NODE1").ok());
  EXPECT_EQ(ProcessWorkingDirectory(), before);
  std::unique_ptr<File> f;
  ASSERT_TRUE(env->OpenFile("gtuser.bbs", OpenMode::kRead, &f).ok());
  EXPECT_EQ(ReadAll(*f), "drop");
  // X.TXT does not exist: the directories come out as they are on disk and the last name as
  // written.
  EXPECT_EQ(env->HostPath("X.TXT"), dir.str() + "/gt/node1/X.TXT");
  // A failed change keeps the old directory.
  EXPECT_FALSE(env->ChangeDir("MISSING").ok());
  EXPECT_EQ(env->HostPath("X.TXT"), dir.str() + "/gt/node1/X.TXT");
}

TEST(PosixEnvTest, ExtraDrivesComeFromTheEnvironment) {
  TempDir c, d;
  d.Write("msgs/0001.mes", "text");
  auto env = MakeHostEnv(c.str(), {{"KESTO_DRIVE_D", d.str()}});
  uint64_t size = 0;
  // The directory and file on the extra drive are matched in any case, just as on drive C.
  ASSERT_TRUE(env->FindFile("D:\\MSGS\\0001.MES", &size).ok());
  EXPECT_EQ(size, 4u);
  std::string value;
  EXPECT_TRUE(env->GetVar("KESTO_DRIVE_D", &value));
  EXPECT_EQ(value, d.str());
  EXPECT_FALSE(env->GetVar("HOME", &value)) << "only the given variables are seen";
}

TEST(PosixEnvTest, FindFileCountsOnlyOrdinaryFiles) {
  TempDir dir;
  dir.Write("work/SAMPLE.RDR", "12345");
  fs::create_directories(dir.path() / "work/SAMPLE.PCK");
  auto env = MakeHostEnv(dir.str());
  // Starts at a value other than the expected 5, so the lookup has to set it.
  uint64_t size = 7;
  ASSERT_TRUE(env->FindFile("\\WORK\\sample.rdr", &size).ok());
  EXPECT_EQ(size, 5u);
  // A directory of that name counts as no file: the code is 2, as for a missing name, while a
  // missing directory on the way gives 3.
  EXPECT_EQ(env->FindFile("\\WORK\\SAMPLE.PCK", &size).code(), 2);
  EXPECT_EQ(env->FindFile("\\WORK\\NONE", &size).code(), 2);
  EXPECT_EQ(env->FindFile("\\NODIR\\NONE", &size).code(), 3);
}

TEST(PosixEnvTest, ProgramsAreFoundInAnyCaseWithOrWithoutTheirExtension) {
  TempDir dir;
  // The content is the same for each program; only the owner's execute bit tells a program from a
  // plain file.
  auto make = [&](const std::string& name, bool exec) {
    dir.Write(name, "#!/bin/sh\nexit 0\n");
    fs::permissions(dir.path() / name,
                    exec ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  };
  make("bin/pkzip", true);
  make("bin/DSZ.COM", true);
  make("bin/dwredir.com", false);
  make("bin/notes", true);
  fs::create_directories(dir.path() / "bin/PKUNZIP.EXE");
  auto env = MakeHostEnv(dir.str());
  // A file without an extension answers to its bare name and to .EXE or .COM, so pkzip serves
  // PKZIP.EXE. It works in that direction only: DSZ.COM is not found as DSZ or DSZ.EXE. Another
  // extension is not dropped, so notes does not serve NOTES.TXT. An entry without the execute bit,
  // or a directory, does not count even when its name fits.
  struct Case {
    const char* dos;
    bool found;
  } cases[] = {
      {"\\BIN\\PKZIP.EXE", true},  {"\\bin\\Pkzip.Com", true},  {"\\BIN\\PKZIP", true},
      {"\\BIN\\DSZ.COM", true},    {"\\BIN\\DSZ.EXE", false},   {"\\BIN\\DSZ", false},
      {"\\BIN\\DWREDIR.COM", false}, {"\\BIN\\PKUNZIP.EXE", false},
      {"\\BIN\\NOTES.TXT", false}, {"\\BIN\\NOTES", true},      {"\\NODIR\\PKZIP.EXE", false},
  };
  for (const Case& c : cases) EXPECT_EQ(env->ProgramExists(c.dos), c.found) << c.dos;
}

TEST(PosixEnvTest, FreeBytesIsTheSpaceAvailableOnTheCurrentDirectory) {
  TempDir dir;
  auto env = MakeHostEnv(dir.str());
  std::error_code ec;
  auto space = fs::space(dir.path(), ec);
  ASSERT_FALSE(ec);
  int64_t free_bytes = env->FreeBytes();
  // Other processes write meanwhile: allow a small drift.
  EXPECT_NEAR(static_cast<double>(free_bytes), static_cast<double>(space.available), 64e6);

  // The variable puts drive C on a directory that does not exist, in place of the root passed
  // first, so there is no space to measure and the answer is -1.
  auto lost = MakeHostEnv(dir.str(), {{"KESTO_DRIVE_C", dir.str() + "/gone"}});
  EXPECT_EQ(lost->FreeBytes(), -1);
}

TEST(PosixEnvTest, NowIsTheLocalClockWithHundredths) {
  TempDir dir;
  auto env = MakeHostEnv(dir.str());
  time_t before = time(nullptr);
  LocalTime t = env->Now();
  struct tm tm;
  localtime_r(&before, &tm);
  // struct tm counts years from 1900 and months from 0, while LocalTime holds the calendar year
  // and months from 1; the weekday is the same in both, with Sunday as 0.
  EXPECT_EQ(t.year, tm.tm_year + 1900);
  EXPECT_EQ(t.month, tm.tm_mon + 1);
  EXPECT_EQ(t.day, tm.tm_mday);
  EXPECT_EQ(t.weekday, tm.tm_wday);
  EXPECT_EQ(t.hour, tm.tm_hour);
  EXPECT_GE(t.hundredths, 0);
  EXPECT_LE(t.hundredths, 99);
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

TEST(ProcessStateTest, EnvironmentAndWorkingDirectoryAreTheProcessOwn) {
  auto vars = ProcessEnvironment();
  const char* path = getenv("PATH");
  // Has to stop the test here, since comparing a string with a null pointer is undefined.
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(vars["PATH"], path);
  EXPECT_EQ(ProcessWorkingDirectory(), std::filesystem::current_path().string());
}

// A file made whole: it appears with all its bytes under the name as written (or the name it
// has in another case), a file already there is kept as it is, and nothing else is left in
// the directory; a missing directory is DOS error 3.
TEST(PosixEnvTest, AWholeFileIsMadeBesideItsPlaceAndNeverReplacesOne) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "gt");
  auto env = MakeHostEnv(dir.str());
  bool made = false;
  ASSERT_TRUE(env->CreateWholeFile("C:\\GT\\KESTO.CTL", "first", &made).ok());
  EXPECT_TRUE(made);
  EXPECT_EQ(dir.Read("gt/KESTO.CTL"), "first");
  ASSERT_TRUE(env->CreateWholeFile("C:\\gt\\kesto.ctl", "second", &made).ok());
  // Finding the file already there is a success, so this flag, not the status, tells the caller
  // whether its bytes were the ones stored.
  EXPECT_FALSE(made);
  EXPECT_EQ(dir.Read("gt/KESTO.CTL"), "first");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "gt")) {
    names.push_back(e.path().filename().string());
  }
  // A single entry shows both that no working file stayed behind and that the second call made no
  // twin in small letters.
  EXPECT_EQ(names, std::vector<std::string>{"KESTO.CTL"});
  EXPECT_EQ(env->CreateWholeFile("C:\\NONE\\KESTO.CTL", "x", &made).code(), kDosPathNotFound);
  EXPECT_FALSE(made);
}

}  // namespace
}  // namespace kesto

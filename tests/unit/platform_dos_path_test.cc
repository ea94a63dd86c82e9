/*
 * Checks how DOS path text becomes a host path, by comparing strings only. Parse resolves the text
 * against the current drive and directory into a DosLocation, and Join turns that into the host
 * path. SetCurrent takes such a location and changes what later relative paths mean, so in a test
 * that calls it the order of the checks matters.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kesto {
namespace {

// D's root ends in a slash, which must not be doubled in the result. E's root is relative and is
// taken from the start directory.
const std::map<std::string, std::string> kVars = {
    {"KESTO_DRIVE_D", "/srv/dos-d/"},
    {"KESTO_DRIVE_E", "rel/e"},
};

// Only Parse may call a path unreachable; Join has to succeed for each location that Parse
// accepted.
std::string Host(const DosPathMap& map, const std::string& dos) {
  DosLocation loc;
  if (!map.Parse(dos, &loc)) return "<unreachable>";
  std::string host;
  EXPECT_TRUE(map.Join(loc, &host));
  return host;
}

// Drive C has no variable here, so its root is the start directory. Going up stops at the root of
// the drive: D:\..\ESCAPE stays in /srv/dos-d. A path with a leading "/" is a host path and stops
// at the host's root instead, so /srv/../../etc is /etc.
TEST(DosPathTest, MapsDrivesRootsAndRelativePaths) {
  DosPathMap map(kVars, "/start/dir");
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"C:\\GT\\MSG", "/start/dir/GT/MSG"},
      {"c:/gt/msg/", "/start/dir/gt/msg"},
      {"\\GT\\GT.CNF", "/start/dir/GT/GT.CNF"},
      {"D:\\MAIL\\A.MES", "/srv/dos-d/MAIL/A.MES"},
      {"d:mail", "/srv/dos-d/mail"},
      {"E:\\X", "/start/dir/rel/e/X"},
      {"F:\\X", "<unreachable>"},
      {"f:", "<unreachable>"},
      {"/srv/bbs\\KESTO.LOG", "/srv/bbs/KESTO.LOG"},
      {"/", "/"},
      {"KESTO.CNF", "/start/dir/KESTO.CNF"},
      {"GT\\\\MSG\\.\\X", "/start/dir/GT/MSG/X"},
      {"C:\\..\\..\\GT", "/start/dir/GT"},
      {"..", "/start/dir"},
      {"C:\\A\\B\\..\\C", "/start/dir/A/C"},
      {"/srv/../../etc", "/etc"},
      {"D:\\..\\ESCAPE", "/srv/dos-d/ESCAPE"},
      {"", "/start/dir"},
      {"C:", "/start/dir"},
  };
  for (const Case& c : cases) EXPECT_EQ(Host(map, c.dos), c.host) << c.dos;
}

TEST(DosPathTest, RelativePathsFollowTheCurrentDirectory) {
  DosPathMap map(kVars, "/start");
  DosLocation work;
  ASSERT_TRUE(map.Parse("\\KS$WORK$.1", &work));
  map.SetCurrent(work);
  EXPECT_EQ(map.current_drive(), 'C');
  EXPECT_EQ(Host(map, "SAMPLE.MSG"), "/start/KS$WORK$.1/SAMPLE.MSG");
  EXPECT_EQ(Host(map, "C:SAMPLE.MSG"), "/start/KS$WORK$.1/SAMPLE.MSG");
  // One directory deep and three steps up: the extra steps stay at the root of C.
  EXPECT_EQ(Host(map, "..\\..\\..\\GT.CNF"), "/start/GT.CNF");
  EXPECT_EQ(Host(map, "\\GT.CNF"), "/start/GT.CNF");
  // Another drive's relative path starts from that drive's root.
  EXPECT_EQ(Host(map, "D:X"), "/srv/dos-d/X");

  // Entering a directory of another drive makes that drive current.
  DosLocation d;
  ASSERT_TRUE(map.Parse("D:\\MAIL", &d));
  map.SetCurrent(d);
  EXPECT_EQ(map.current_drive(), 'D');
  EXPECT_EQ(Host(map, "\\GT.CNF"), "/srv/dos-d/GT.CNF");
  EXPECT_EQ(Host(map, "A.MES"), "/srv/dos-d/MAIL/A.MES");
  // The map keeps one current directory, not one for each drive. Once D is current, C: paths start
  // from C's root again and no longer from KS$WORK$.1.
  EXPECT_EQ(Host(map, "C:A.MES"), "/start/A.MES");

  // A host directory as the current one keeps the current drive for "\" paths.
  DosLocation host;
  ASSERT_TRUE(map.Parse("/tmp/x", &host));
  map.SetCurrent(host);
  EXPECT_EQ(Host(map, "Y"), "/tmp/x/Y");
  EXPECT_EQ(Host(map, "\\Y"), "/srv/dos-d/Y");
}

// KESTO_DRIVE is taken as "d:" or as "Q", with or without colon and in either case. KESTO_DRIVE_C
// replaces the start directory as the root of C.
TEST(DosPathTest, CurrentDriveAndDriveCRootComeFromTheEnvironment) {
  DosPathMap on_d({{"KESTO_DRIVE", "d:"}, {"KESTO_DRIVE_D", "/d"}, {"KESTO_DRIVE_C", "/c"}},
                  "/start");
  EXPECT_EQ(on_d.current_drive(), 'D');
  EXPECT_EQ(Host(on_d, "\\X"), "/d/X");
  EXPECT_EQ(Host(on_d, "X"), "/d/X");
  EXPECT_EQ(Host(on_d, "C:\\X"), "/c/X");

  // A current drive without a root leaves relative and "\" paths unreachable.
  DosPathMap unmapped({{"KESTO_DRIVE", "Q"}}, "/start");
  EXPECT_EQ(Host(unmapped, "X"), "<unreachable>");
  EXPECT_EQ(Host(unmapped, "\\X"), "<unreachable>");
  EXPECT_EQ(Host(unmapped, "C:\\X"), "/start/X");
}

}  // namespace
}  // namespace kesto

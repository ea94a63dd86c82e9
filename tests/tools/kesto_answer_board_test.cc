// What kesto-answer reads of the board and takes from it, on hand-made files: the caller's
// record in USER.CTL (the exact spelling first, one case-folded match, two of them
// ambiguous) and the node locks (never through a link, and a lock file that cannot be
// opened stops the search rather than handing out a higher node).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kesto_answer/node_lock.h"
#include "kesto_answer/user_file.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// One 176-byte USER.CTL record laid out by hand: the name at 1 (0-ended), the level at 134,
// the user number at 150 (little-endian).
std::string UserRecord(const std::string& name, char level, int number) {
  std::string r(176, '\0');
  r.replace(1, name.size(), name);
  r[134] = level;
  for (int i = 0; i < 4; ++i) r[150 + i] = static_cast<char>((number >> (8 * i)) & 0xff);
  return r;
}

TEST(BoardUser, TheExactSpellingFirstThenOneCaseFoldedMatch) {
  TempDir dir;
  dir.Write("USER.CTL", UserRecord("Mary Smith", 'B', 1) + UserRecord("JOHN DOE", 'A', 2) +
                            UserRecord("John Doe", 'C', 3) + UserRecord("Ann Lee", 'D', 4) +
                            UserRecord("ANN LEE", 'E', 5) + UserRecord("Ed Hall", 'F', 6));
  const std::string path = (dir.path() / "USER.CTL").string();
  const struct {
    const char* typed;
    UserLookup result;
    const char* spelling;
    int number;
    char level;
  } cases[] = {
      {"John Doe", UserLookup::kFound, "John Doe", 3, 'C'},  // exact, though a fold came first
      {"JOHN DOE", UserLookup::kFound, "JOHN DOE", 2, 'A'},
      {"mary smith", UserLookup::kFound, "Mary Smith", 1, 'B'},  // the one folded match
      {"ED HALL", UserLookup::kFound, "Ed Hall", 6, 'F'},
      {"john doe", UserLookup::kAmbiguous, "", 0, 0},  // two folded matches, no exact one
      {"ann lee", UserLookup::kAmbiguous, "", 0, 0},
      {"Ann Lee", UserLookup::kFound, "Ann Lee", 4, 'D'},
      {"JOHN DO", UserLookup::kNotFound, "", 0, 0},
      {"", UserLookup::kNotFound, "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    HostUserRecord record;
    std::string spelling;
    EXPECT_EQ(FindBoardUser(path, c.typed, &record, &spelling), c.result);
    if (c.result != UserLookup::kFound) continue;
    EXPECT_EQ(spelling, c.spelling);
    EXPECT_EQ(record.UserNumber, c.number);
    EXPECT_EQ(record.Level, static_cast<uint8_t>(c.level));
  }
  HostUserRecord record;
  std::string spelling;
  EXPECT_EQ(FindBoardUser((dir.path() / "NONE.CTL").string(), "JOHN DOE", &record, &spelling),
            UserLookup::kUnreadable);
}

TEST(NodeLock, NeverThroughALinkAndAnUnopenableLockStopsTheSearch) {
  TempDir dir;
  auto path = [&](int n) { return (dir.path() / ("NODE" + std::to_string(n) + ".LCK")).string(); };
  dir.Write("elsewhere", "the sysop's file\n");
  ASSERT_EQ(symlink((dir.path() / "elsewhere").c_str(), path(1).c_str()), 0);
  std::string error;
  NodeLock lock;
  EXPECT_FALSE(lock.TakeLowest(3, path, &error));
  EXPECT_NE(error.find("cannot open " + path(1)), std::string::npos) << error;
  EXPECT_EQ(lock.node(), 0);
  EXPECT_EQ(ReadHostFile(dir.path() / "elsewhere"), "the sysop's file\n");
  EXPECT_FALSE(fs::exists(path(2)));  // no higher node was handed out instead

  // A lock file that cannot be opened (here a directory of that name) is the same.
  ASSERT_EQ(unlink(path(1).c_str()), 0);
  fs::create_directory(path(1));
  EXPECT_FALSE(lock.TakeLowest(3, path, &error));
  EXPECT_NE(error.find("cannot open " + path(1)), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(path(2)));
}

}  // namespace
}  // namespace kesto

// Every file operation of a whole session failed in turn: the run ends either through one of
// its guarded paths (status 0) or at once with the failure's DOS error number, never anyhow
// else.
#include <gtest/gtest.h>

#include <string>

#include "session/door_user_record.h"
#include "support/mini_board.h"

namespace kesto {
namespace {

TEST(FaultInjection, EveryFailedFileOperationOfASessionEndsItCleanly) {
  int total = 0;
  {
    MiniBoard b;
    b.WriteStandard();
    ASSERT_EQ(b.Run({}, "Q\r"), 0);
    b.NewSession({}, "Q\r");
    b.env().CountOperations();
    ASSERT_EQ(b.RunSession(), 0);
    total = b.env().operations();
  }
  ASSERT_GT(total, 20);
  int strict_ends = 0;
  for (int n = 1; n <= total; ++n) {
    MiniBoard b;
    b.WriteStandard();
    // Second visit, so the look-up of an existing record is covered as well.
    ASSERT_EQ(b.Run({}, "Q\r"), 0);
    b.NewSession({}, "Q\r");
    b.env().FailNth(n, kDosAccessDenied);
    int status = b.RunSession();
    EXPECT_TRUE(b.env().failed()) << n;
    EXPECT_TRUE(status == 0 || status == kDosAccessDenied) << "operation " << n << ": " << status;
    if (status == kDosAccessDenied) ++strict_ends;
    if (status == 0) {
      const std::string& out = b.line().output();
      bool ended = out.ends_with("Returning to GT...  ") ||
                   out.ends_with("Disk space is currently too low to run this door.\r\n\r\n");
      EXPECT_TRUE(ended) << "operation " << n << ": " << out;
    }
  }
  EXPECT_GT(strict_ends, 0);
}

// KESTO.CTL on a volume whose client may measure a stale end: a caller new to the door is
// not appended (the record could land on another machine's new caller), a known caller's
// record is rewritten in place as always.
TEST(FaultInjection, ANewCallerIsNotAppendedWhereTheEndMayBeStale) {
  const std::string why = "GlusterFS mount /srv/bbs: performance.stat-prefetch is on";
  MiniBoard b;
  b.WriteStandard();
  DoorUserRecord mary;
  mary.Name = "MARY SMITH";
  mary.HostUserNumber = 3;
  b.WriteDoorUsers("GT/ALT/KESTO.CTL", {mary});
  const std::string before = b.Read("GT/ALT/KESTO.CTL");

  b.NewSession({}, "Q\r");
  b.env().ScriptAppendHazard("GT", why);
  EXPECT_EQ(b.RunSession(), 0);
  EXPECT_NE(b.line().output().find("Fatal Error: Cannot add a caller to KESTO.CTL safely: " + why),
            std::string::npos)
      << b.line().output();
  EXPECT_EQ(b.Read("GT/ALT/KESTO.CTL"), before);

  // Without the hazard John gets his record; with it again, his next call goes on.
  ASSERT_EQ(b.Run({}, "Q\r"), 0);
  const std::string added = b.Read("GT/ALT/KESTO.CTL");
  ASSERT_EQ(added.size(), 3u * 100);
  b.NewSession({}, "Q\r");
  b.env().ScriptAppendHazard("GT", why);
  EXPECT_EQ(b.RunSession(), 0);
  EXPECT_EQ(b.line().output().find("Fatal Error"), std::string::npos) << b.line().output();
  EXPECT_EQ(b.Read("GT/ALT/KESTO.CTL").size(), 3u * 100);
}

// Two nodes starting at once where there is no KESTO.CTL yet: one makes it between the
// other's failed open and its look for the file. That node opens the file the other made
// (here: the first open fails as missing while the file is there), never ending the run.
TEST(FaultInjection, ADoorUserFileMadeByAnotherNodeMeanwhileIsOpened) {
  MiniBoard b;
  b.WriteStandard();
  DoorUserRecord mary;
  mary.Name = "MARY SMITH";
  mary.HostUserNumber = 3;
  b.WriteDoorUsers("GT/ALT/KESTO.CTL", {mary});
  b.NewSession({}, "Q\r");
  b.env().FailNth(1, kDosFileNotFound, "ALT\\KESTO.CTL");
  EXPECT_EQ(b.RunSession(), 0);
  EXPECT_TRUE(b.env().failed());
  EXPECT_TRUE(b.line().output().ends_with("Returning to GT...  ")) << b.line().output();
  const std::string ctl = b.Read("GT/ALT/KESTO.CTL");
  ASSERT_EQ(ctl.size(), 3u * 100);
  EXPECT_EQ(ctl.substr(102, 10), "MARY SMITH");
}

}  // namespace
}  // namespace kesto

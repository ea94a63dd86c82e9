// Failures that must end the run strictly, failures that must not destroy a file, the bounded
// wait for another node's lock, and record numbers past 16 bits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/board_files.h"
#include "support/mini_board.h"

namespace kesto {
namespace {

const std::string kReply =
    "BAG ID: F\r\nC:\\GT\\MSG\\GENERAL\r\nall\r\nHi\r\n0\r\n\r\nAREA: x\r\n\r\ntext\r\n\xFF\r\n";

// A local session whose upload copy and PKUNZIP bring bag as KESTO.BAG.
void ScriptUpload(MiniBoard& b, const std::string& bag = kReply) {
  b.env().SetChildRunner([&b, bag](const std::string& program, const std::string&,
                                   uint16_t* status) {
    *status = 0;
    if (program.ends_with("PKUNZIP.EXE")) b.Write("KS$WORK$.1/KESTO.BAG", bag);
    if (program.ends_with("COMMAND.COM") && !b.Exists("KS$WORK$.1/KESTO.PCK")) {
      b.Write("KS$WORK$.1/KESTO.PCK", "PCK");
    }
    return Status::Ok();
  });
}

std::vector<AreaPointerRecord> Pointers(MiniBoard& b, const std::string& area) {
  const std::string bytes = b.Read(area + "/USER_MSG.CTL");
  std::vector<AreaPointerRecord> out(bytes.size() / AreaPointerRecord::kEncodedLength);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].Decode(reinterpret_cast<const uint8_t*>(bytes.data()) +
                  i * AreaPointerRecord::kEncodedLength);
  }
  return out;
}

// An existing log that fails to open or read is kept as it is: the run ends with the error.
TEST(FailurePaths, ExistingLogThatFailsIsNeverCreatedAnew) {
  struct Case {
    int op;  // 1 open, 2 size, 3 reading its tail
    uint16_t code;
  };
  for (const Case c : {Case{1, 5}, Case{1, 100}, Case{2, 100}, Case{3, 100}, Case{3, 6}}) {
    SCOPED_TRACE(std::to_string(c.op) + "/" + std::to_string(c.code));
    MiniBoard b;
    b.WriteStandard();
    ASSERT_EQ(b.Run({}, "Q\r"), 0);
    const std::string log = b.Read("GT/KESTO.LOG");
    ASSERT_TRUE(log.starts_with("KESTO LOG FILE"));
    b.NewSession({}, "Q\r");
    b.env().FailNth(c.op, c.code, "KESTO.LOG");
    EXPECT_EQ(b.RunSession(), c.code);
    EXPECT_EQ(b.Read("GT/KESTO.LOG"), log);
  }
}

// A KESTO.CTL without a whole record 0 (a first write that failed) is primed again.
TEST(FailurePaths, DoorUserFileWithoutAWholePrimeRecordIsPrimedAgain) {
  for (size_t length : {0u, 1u, 50u, 99u}) {
    SCOPED_TRACE(length);
    MiniBoard b;
    b.WriteStandard();
    b.Write("GT/KESTO.CTL", std::string(length, '\0'));
    ASSERT_EQ(b.Run({}, "Q\r"), 0) << b.line().output();
    ASSERT_EQ(b.Run({}, "Q\r"), 0);
    std::vector<DoorUserRecord> users = b.DoorUsers();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].Name.view(), "RECORD PRIME");
    EXPECT_EQ(users[0].Marker, 0x1A);
    EXPECT_EQ(users[1].Name.view(), "JOHN DOE");
    EXPECT_EQ(users[1].Visits, 2);
  }
}

// The import's read of MESSAGE.CTL record 0 and of its count are strict whatever the error.
TEST(FailurePaths, ImportReadingRecordZeroOrTheCountEndsTheRun) {
  struct Case {
    int op;  // 2 measuring the file (the record count), 3 reading record 0
    uint16_t code;
  };
  for (const Case c : {Case{2, 2}, Case{2, 5}, Case{2, 100}, Case{3, 2}, Case{3, 5}, Case{3, 6}}) {
    SCOPED_TRACE(std::to_string(c.op) + "/" + std::to_string(c.code));
    MiniBoard b;
    b.WriteStandard();
    const std::string ctl = b.Read("GT/MSG/GENERAL/MESSAGE.CTL");
    b.NewSession({}, "U\rQ\r");
    ScriptUpload(b);
    b.env().FailNth(c.op, c.code, "MESSAGE.CTL");
    EXPECT_EQ(b.RunSession(), c.code);
    EXPECT_TRUE(b.env().failed());
    EXPECT_EQ(b.line().output().find("No Longer Exists"), std::string::npos);
    EXPECT_EQ(b.Read("GT/MSG/GENERAL/MESSAGE.CTL"), ctl);
  }
}

// Bagging's close of a message text file is strict.
TEST(FailurePaths, FailedCloseOfAMessageTextEndsBagging) {
  int ops = 0;
  for (int fail_at : {0, -1}) {
    MiniBoard b;
    b.WriteStandard();
    b.WriteControlFile("GT/MSG/GENERAL", 0, {BoardMessage(), BoardMessage()});
    b.NewSession({}, "D\rQ\r");
    if (fail_at == 0) {
      b.env().CountOperations(".MES");
      ASSERT_EQ(b.RunSession(), 0);
      ops = b.env().operations();
      ASSERT_GE(ops, 3);
    } else {
      b.env().FailNth(ops, kDosAccessDenied, ".MES");  // the last: the close
      EXPECT_EQ(b.RunSession(), kDosAccessDenied);
      EXPECT_TRUE(b.env().failed());
    }
  }
}

// Another node's lock on MESSAGE.CTL is waited for as long as it is held: the reply goes in
// once it is released, and nothing goes in when the caller's line ends during the wait (the
// wait ends as carrier loss).
TEST(FailurePaths, ImportWaitsForAnotherNodesLockUntilItGoesOrTheLineDoes) {
  for (int hold_ms : {1000, -1}) {
    SCOPED_TRACE(hold_ms);
    MiniBoard b;
    b.WriteStandard();
    const std::string ctl = b.Host("GT/MSG/GENERAL/MESSAGE.CTL");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      int fd = ::open(ctl.c_str(), O_RDWR);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      if (fd < 0 || ::fcntl(fd, F_SETLK, &fl) != 0) ::_exit(1);
      (void)!::write(ready[1], "x", 1);
      if (hold_ms < 0) {
        for (;;) ::pause();
      }
      struct timespec t = {hold_ms / 1000, (hold_ms % 1000) * 1000000L};
      ::nanosleep(&t, nullptr);
      ::_exit(0);
    }
    char x = 0;
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    b.NewSession({}, "U\rQ\r");
    ScriptUpload(b);
    if (hold_ms < 0) {
      // The line ends while the unzipper runs, so the import finds it gone as it waits.
      ChildRunner unzip = [&b](const std::string& program, const std::string&, uint16_t* st) {
        *st = 0;
        if (program.ends_with("PKUNZIP.EXE")) {
          b.Write("KS$WORK$.1/KESTO.BAG", kReply);
          b.line().set_gone(true);
        }
        if (program.ends_with("COMMAND.COM")) b.Write("KS$WORK$.1/KESTO.PCK", "PCK");
        return Status::Ok();
      };
      b.env().SetChildRunner(unzip);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(b.RunSession(), 0);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    if (hold_ms > 0) {
      EXPECT_GE(waited, 900);
      EXPECT_LT(waited, 8000);
      EXPECT_EQ(b.Read("GT/MSG/GENERAL/MESSAGE.CTL").size(), 2u * 128);  // the reply is in
    } else {
      EXPECT_LT(waited, 5000);
      EXPECT_NE(b.line().output().find("*** carrier has been lost ***"), std::string::npos);
      EXPECT_EQ(b.Read("GT/MSG/GENERAL/MESSAGE.CTL").size(), 1u * 128);  // nothing went in
    }
  }
}

// A caller whose pointer record lies past 65,535 has it moved, and dropped by an UNJOIN that
// names it by the packet's 16 bits, not the record 65,536 below.
TEST(FailurePaths, PointerRecordPastSixteenBits) {
  MiniBoard b;
  b.WriteStandard();
  b.WriteControlFile("GT/MSG/GENERAL", 0, {BoardMessage(), BoardMessage(), BoardMessage()});
  std::vector<AreaPointerRecord> records;
  for (int32_t i = 0; i < 65537; ++i) records.push_back(MiniBoard::Pointer(1000 + i, 0));
  records.push_back(MiniBoard::Pointer(7, 1));  // John: record 65,537
  b.WritePointers("GT/MSG/GENERAL", records);
  b.WriteIndex("GT/MSG/GENERAL", std::vector<PointerIndexRecord>(2));
  const std::string before = b.Read("GT/MSG/GENERAL/USER_MSG.CTL");
  b.NewSession({}, "D\rU\rQ\r");
  ScriptUpload(b, "BAG ID: U\r\n\x01UNJOIN: C:\\GT\\MSG\\GENERAL\r\nGeneral\r\n1\r\n\xFF\r\n");
  ASSERT_EQ(b.RunSession(), 0) << b.line().output();
  std::vector<AreaPointerRecord> after = Pointers(b, "GT/MSG/GENERAL");
  ASSERT_EQ(after.size(), 65538u);
  EXPECT_EQ(after[65537].LastRead, 3);
  EXPECT_EQ(after[65537].Dropped, 1);
  EXPECT_EQ(b.Read("GT/MSG/GENERAL/USER_MSG.CTL").substr(0, 65537 * 16),
            before.substr(0, 65537 * 16));
}

// KESTO.CTL past 65,536 records: the caller's record is found and written where it is, and a
// new caller's is appended there, never over the prime record or another caller's.
TEST(FailurePaths, DoorUserRecordPastSixteenBits) {
  for (bool john_present : {true, false}) {
    SCOPED_TRACE(john_present);
    MiniBoard b;
    b.WriteStandard();
    std::vector<DoorUserRecord> callers(john_present ? 65537 : 65536);
    for (size_t i = 0; i < callers.size(); ++i) {
      callers[i].Name = "CALLER " + std::to_string(i);
      callers[i].Visits = 5;
    }
    if (john_present) callers.back().Name = "JOHN DOE";
    b.WriteDoorUsers("GT/KESTO.CTL", callers);
    const std::string before = b.Read("GT/KESTO.CTL");
    ASSERT_EQ(b.Run({}, "Q\r"), 0) << b.line().output();
    const std::string after = b.Read("GT/KESTO.CTL");
    ASSERT_EQ(after.size(), 65538u * DoorUserRecord::kEncodedLength);
    EXPECT_EQ(after.substr(0, 65537 * DoorUserRecord::kEncodedLength),
              before.substr(0, 65537 * DoorUserRecord::kEncodedLength));
    DoorUserRecord john;
    john.Decode(reinterpret_cast<const uint8_t*>(after.data()) +
                65537 * DoorUserRecord::kEncodedLength);
    EXPECT_EQ(john.Name.view(), "JOHN DOE");
    EXPECT_EQ(john.Visits, john_present ? 6 : 1);
  }
}

}  // namespace
}  // namespace kesto

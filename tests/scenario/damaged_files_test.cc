// Damaged board files: records cut short, length bytes past their fields, names without an
// end. None of them crashes the door or makes it touch another caller's data.
#include <gtest/gtest.h>

#include <string>

#include "door/startup.h"
#include "support/mini_board.h"

namespace kesto {
namespace {

std::string Prime() {
  std::string prime(100, '\0');
  prime[0] = 0x1A;
  prime[1] = 12;
  prime.replace(2, 12, "RECORD PRIME");
  return prime;
}

TEST(DamagedFiles, DoorUserFileWithATruncatedLastRecord) {
  MiniBoard b;
  b.WriteStandard();
  b.Write("GT/KESTO.CTL", Prime() + std::string(60, 'J'));  // 60 bytes of a second record
  EXPECT_EQ(b.Run({}, "Q\r"), 0);
  // The partial record does not count: the new caller's record takes its place.
  std::string file = b.Read("GT/KESTO.CTL");
  ASSERT_EQ(file.size(), 200u);
  EXPECT_EQ(b.DoorUsers()[1].Name.view(), "JOHN DOE");
  EXPECT_EQ(b.DoorUsers()[1].Visits, 1);
}

TEST(DamagedFiles, DoorUserRecordWithLengthBytesPastItsFields) {
  MiniBoard b;
  b.WriteStandard();
  std::string other(100, '\xFF');  // every length byte 255
  b.Write("GT/KESTO.CTL", Prime() + other);
  EXPECT_EQ(b.Run({}, "L\rQ\r"), 0);  // the list shows the damaged record too
  EXPECT_EQ(b.DoorUsers().size(), 3u);
  EXPECT_EQ(b.Read("GT/KESTO.CTL").substr(100, 100), other);  // left as it was
}

TEST(DamagedFiles, UserFileWithoutNameEndsOrCutShort) {
  MiniBoard b;
  b.WriteStandard();
  std::string users = b.Read("GT/USER.CTL");
  // Record 0 loses its name's end (it would read as MARY SMITH...), the file ends in the
  // middle of a fourth record.
  for (int i = 11; i < 32; ++i) users[i] = 'X';
  users += std::string(100, 'J');
  b.Write("GT/USER.CTL", users);
  EXPECT_EQ(b.Run({}, "Q\r"), 0);
  EXPECT_EQ(b.DoorUsers()[1].HostUserNumber, 7);
}

TEST(DamagedFiles, AnUnknownCallerNeverBorrowsAUserNumber) {
  MiniBoard b;
  b.WriteStandard();
  b.SetDropLine(MiniBoard::DropLine("NEW", "CALLER"));
  EXPECT_EQ(b.Run({}, "Q\r"), 0);
  EXPECT_NE(b.line().output().find("Fatal Error: Cannot Find NEW CALLER in C:\\GT\\USER.CTL\r\n"),
            std::string::npos);
  EXPECT_EQ(b.DoorUsers().size(), 1u);  // only the prime record
}

TEST(DamagedFiles, PointerFileCutShortAndOverlongConfigurationLines) {
  MiniBoard b;
  b.WriteStandard();
  std::string pointers = b.Read("GT/MSG/GENERAL/USER_MSG.CTL");
  b.Write("GT/MSG/GENERAL/USER_MSG.CTL", pointers + std::string(9, '\x07'));
  b.Write("GT/KESTO.CNF", CrLf({std::string(300, 'k'), std::string(300, '_'), "12", "0"}));
  b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE") + std::string(300, ' '));
  DoorSession& s = b.NewSession({}, "");
  StartUp(s);
  EXPECT_EQ(s.Door.PacketName.view(), std::string(20, 'K'));
  EXPECT_EQ(s.Door.BoardName.view(), std::string(31, ' '));
  EXPECT_EQ(s.Door.MaxPerArea, 12);
  EXPECT_EQ(s.Areas.AreaCount, 1);
  EXPECT_EQ(s.Areas.AreaPointer[1], 0);
}

}  // namespace
}  // namespace kesto

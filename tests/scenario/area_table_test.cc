// The caller's area table and the area records start-up writes into the packet.
#include <gtest/gtest.h>

#include <string>

#include "packet/packet_format.h"
#include "door/startup.h"
#include "support/mini_board.h"

namespace kesto {
namespace {

// Start-up alone; the packet file stays in the work directory for inspection.
std::string StartAndReadPacket(MiniBoard& b, const std::vector<std::string>& args) {
  // The board holds the session, so a test can still inspect b.session() after this helper has
  // returned the packet.
  DoorSession& s = b.NewSession(args, "");
  StartUp(s);
  // The session is still open here, so what it has buffered must reach the disk before the packet
  // is read back.
  s.FlushFiles();
  return b.Read("KS$WORK$.1/KESTO.MSG");
}

// Record 0 is the packet's header, so areas count from k = 1 at byte 128 * k. There is no bounds
// check: the packet must hold at least 128 * (k + 1) bytes.
AreaRecord AreaAt(const std::string& packet, int k) {
  AreaRecord r;
  r.Decode(reinterpret_cast<const uint8_t*>(packet.data() + 128 * k));
  return r;
}

// Each line is a case of its own. GONE gets no pointer file below and so drops out of the table,
// while NOREC has a file without the caller's record and stays in.
void WriteAreas(MiniBoard& b) {
  b.Write("GT/GTMDIR.BBS",
          CrLf({" A comment line",
                "B 1C:\\GT\\MSG\\GENERAL General Chatter",
                "*A 2C:\\GT\\MSG\\SYSOP Sysop Only",
                "=C 3C:\\GT\\MSG\\FILES    [Files]&Stuff",
                "B 4C:\\GT\\MSG\\GONE Gone Area",
                "B 5C:\\GT\\MSG\\DROPPED Dropped Area",
                "B 6C:\\GT\\MSG\\PENDING Pending Area",
                "B 7C:\\GT\\MSG\\NOREC ",
                "",
                "Bnocolon here",
                "B 8C:\\GT\\MSG\\GENERAL Same directory again"}));
  b.WritePointers("GT/MSG/GENERAL", {MiniBoard::Pointer(3, 5), MiniBoard::Pointer(7, 210)});
  // The caller, number 7, has a record here too, so only the level A keeps this area out.
  b.WritePointers("GT/MSG/SYSOP", {MiniBoard::Pointer(7, 1)});
  // Two records belong to the caller. The first one counts: index 2 with pointer 44, not index 3
  // with 99.
  b.WritePointers("GT/MSG/FILES",
                  {MiniBoard::Pointer(9, 1), MiniBoard::Pointer(3, 2, 0, 1),
                   MiniBoard::Pointer(7, 44), MiniBoard::Pointer(7, 99)});
  // Both flags are set and dropped wins: the expected pointer is -1, whereas the area that is only
  // pending keeps its 30.
  b.WritePointers("GT/MSG/DROPPED", {MiniBoard::Pointer(7, 12, /*dropped=*/1, /*pending=*/1)});
  b.WritePointers("GT/MSG/PENDING", {MiniBoard::Pointer(7, 30, 0, /*pending=*/1)});
  b.WritePointers("GT/MSG/NOREC", {MiniBoard::Pointer(3, 30)});
}

TEST(AreaTable, KeepsTheCallersAreasWithTheirPointers) {
  MiniBoard b;
  b.WriteStandard();
  WriteAreas(b);
  std::string packet = StartAndReadPacket(b, {});
  DoorSession& s = b.session();
  ASSERT_EQ(s.Areas.AreaCount, 6);
  ASSERT_EQ(packet.size(), 128u * 7);
  EXPECT_EQ(static_cast<uint8_t>(packet[91]), 6);

  struct Want {
    const char* description;
    const char* dir;
    // Zero is also a real index, as for DROPPED, so it does not mean a missing record; for NOREC
    // it is status 1 that tells.
    uint16_t pointer_record;
    int16_t last_read;
    char tag;
    uint8_t status;
  } want[] = {
      {"General Chatter", "C:\\GT\\MSG\\GENERAL", 1, 210, '1', 0},
      {"[Files]&Stuff", "C:\\GT\\MSG\\FILES", 2, 44, '3', 0},
      {"Dropped Area", "C:\\GT\\MSG\\DROPPED", 0, -1, '*', 2},
      {"Pending Area", "C:\\GT\\MSG\\PENDING", 0, 30, '*', 2},
      {"", "C:\\GT\\MSG\\NOREC", 0, -1, '7', 1},
      {"Same directory again", "C:\\GT\\MSG\\GENERAL", 1, 210, '8', 0},
  };
  // The table in want counts from 0, the packet's areas and AreaPointer from 1.
  for (int k = 1; k <= 6; ++k) {
    const Want& w = want[k - 1];
    AreaRecord expect;
    expect.Description = w.description;
    expect.AreaDir = w.dir;
    expect.PointerRecord = w.pointer_record;
    expect.LastRead = w.last_read;
    expect.AreaTag = static_cast<uint8_t>(w.tag);
    expect.Status = w.status;
    uint8_t raw[128];
    expect.Encode(raw);
    // Comparing whole encoded records also catches stray bytes in fields that want does not list.
    EXPECT_EQ(packet.substr(128 * k, 128), std::string(reinterpret_cast<char*>(raw), 128))
        << "area " << k;
    EXPECT_EQ(s.Areas.AreaPointer[k], w.last_read) << "area " << k;
  }

  // One mark per area the caller's level meets (the missing pointer file and the line without
  // a colon included), red before every line.
  const std::string& out = b.line().output();
  size_t from = out.find("Mail Pack Door...");
  size_t to = out.find("  Complete.");
  std::string marks = out.substr(from, to - from);
  // A block is drawn, then wiped with backspace, space, backspace, which leaves the cursor where
  // it was.
  std::string mark = "\xDB\b \b";
  std::string red = "\x1b[31m";
  // Eleven lines give eleven reds but eight marks: the comment, the sysop area and the empty line
  // get none.
  std::string expect_marks = "Mail Pack Door..." + std::string("\x1b[36m") + red + red + mark +
                             red + red + mark + red + mark + red + mark + red + mark + red +
                             mark + red + red + mark + red + mark + "\x1b[33m";
  EXPECT_EQ(marks, expect_marks);
}

TEST(AreaTable, SwitchEConcealsDirectoriesInThePacketOnly) {
  MiniBoard b;
  b.WriteStandard();
  WriteAreas(b);
  std::string plain = StartAndReadPacket(b, {});
  int16_t pointer = b.session().Areas.AreaPointer[1];
  MiniBoard e;
  e.WriteStandard();
  WriteAreas(e);
  std::string concealed = StartAndReadPacket(e, {"E"});
  EXPECT_EQ(e.session().Areas.AreaPointer[1], pointer);
  AreaRecord r = AreaAt(concealed, 1);
  // The changed first byte shows that the path is concealed, and the next check that RevealPath
  // restores it in full.
  EXPECT_EQ(static_cast<uint8_t>(r.AreaDir.view()[0]), 5);
  EXPECT_EQ(RevealPath(r.AreaDir.view()), "C:\\GT\\MSG\\GENERAL");
  EXPECT_EQ(AreaAt(plain, 1).AreaDir.view(), "C:\\GT\\MSG\\GENERAL");
}

TEST(AreaTable, OnlyCommentsOrHigherLevelsGiveNoAreas) {
  MiniBoard b;
  b.WriteStandard();
  b.Write("GT/GTMDIR.BBS", CrLf({" only a comment", "A 1C:\\GT\\MSG\\GENERAL Above the caller"}));
  std::string packet = StartAndReadPacket(b, {});
  EXPECT_EQ(b.session().Areas.AreaCount, 0);
  // Without areas the packet is still written, as its 128-byte header alone.
  EXPECT_EQ(packet.size(), 128u);
  EXPECT_EQ(packet[91], 0);
}

TEST(AreaTable, AtMostTwoHundredFiftyFiveAreasAreOffered) {
  MiniBoard b;
  b.WriteStandard();
  std::vector<std::string> lines;
  // Numbering the descriptions shows which lines survive the limit; the shared directory is not
  // merged into one area.
  for (int i = 0; i < 300; ++i) lines.push_back("B xC:\\GT\\MSG\\GENERAL Area " + std::to_string(i));
  b.Write("GT/GTMDIR.BBS", CrLf(lines));
  std::string packet = StartAndReadPacket(b, {});
  EXPECT_EQ(b.session().Areas.AreaCount, 255);
  // Where char is signed, a count of 255 would read as -1 without the cast.
  EXPECT_EQ(static_cast<uint8_t>(packet[91]), 255);
  EXPECT_EQ(packet.size(), 128u * 256);
  // The first 255 lines are kept, so with names starting at 0 the last record is Area 254.
  EXPECT_EQ(AreaAt(packet, 255).Description.view(), "Area 254");
}

TEST(AreaTable, LongLinesAndAnEmptyPointerFileAreHarmless) {
  MiniBoard b;
  b.WriteStandard();
  std::string long_name(300, 'n');
  b.Write("GT/GTMDIR.BBS", CrLf({"B 1C:\\GT\\MSG\\GENERAL " + long_name}));
  b.Write("GT/MSG/GENERAL/USER_MSG.CTL", std::string(7, '\x01'));  // a truncated record only
  std::string packet = StartAndReadPacket(b, {});
  AreaRecord r = AreaAt(packet, 1);
  // The 300-character name is cut to 60, and the broken pointer file counts as having no record
  // for the caller, so the area stays with pointer -1 and status 1.
  EXPECT_EQ(r.Description.view(), std::string(60, 'n'));
  EXPECT_EQ(r.LastRead, -1);
  EXPECT_EQ(r.Status, 1);
}

}  // namespace
}  // namespace kesto

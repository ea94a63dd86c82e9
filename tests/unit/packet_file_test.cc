// Message text packed into the packet's 128-byte text records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/session_packet.h"
#include "support/mini_board.h"

namespace kesto {
namespace {

struct Packed {
  bool appended;
  uint16_t text_records;
  std::string text;  // the bytes of the text records
  uint32_t records;
};

Packed Pack(const std::vector<std::string>& lines, std::string_view line_end,
            uint32_t max_records = kMaxPacketRecords) {
  MiniBoard b;
  DoorSession& s = b.NewSession({}, "");
  s.Door.PacketName = "T";
  CreatePacket(s);
  struct VectorLines final : LineSource {
    explicit VectorLines(const std::vector<std::string>& l) : lines(l) {}
    bool Next(std::string_view* line) override {
      if (next == lines.size()) return false;
      *line = lines[next++];
      return true;
    }
    const std::vector<std::string>& lines;
    size_t next = 0;
  } source(lines);
  MessageRecord m;
  m.Number = 7;
  bool ok = AppendMessage(s, m, source, line_end, max_records);
  uint32_t records = RecordCount(s);
  ClosePacket(s);
  std::string file = b.Read("T.MSG");
  Packed p{ok, 0, "", records};
  if (file.size() >= 256) {
    MessageRecord back;
    back.Decode(reinterpret_cast<const uint8_t*>(file.data() + 128));
    p.text_records = back.TextRecords;
    p.text = file.substr(256);
  }
  return p;
}

TEST(PacketText, StreamsCutIntoRecordsWithOneZeroAfterTheLastByte) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string_view end;
    uint16_t records;
    std::string want;
  } cases[] = {
      {"empty", {}, "\r\n", 1, std::string(128, '\0')},
      {"exactly 128", {std::string(80, 'x'), std::string(44, 'y')}, "\r\n", 1,
       std::string(80, 'x') + "\r\n" + std::string(44, 'y') + "\r\n"},
      {"129 bytes: the last LF and the 0 in a second record",
       {std::string(85, 'a'), std::string(45, 'b')}, "\r\n", 2,
       std::string(80, 'a') + "\r\n" + std::string(45, 'b') + "\r" + "\n" +
           std::string(127, '\0')},
      {"newer style", {"hi", ""}, "\xE3", 1, "hi\xE3\xE3" + std::string(124, '\0')},
  };
  for (const Case& c : cases) {
    Packed p = Pack(c.lines, c.end);
    EXPECT_TRUE(p.appended) << c.name;
    EXPECT_EQ(p.text_records, c.records) << c.name;
    EXPECT_EQ(p.text, c.want) << c.name;
  }
}

TEST(PacketText, AMessageThatWouldPassTheRecordLimitLeavesNothing) {
  std::vector<std::string> lines(3, std::string(80, 'z'));  // 246 bytes: two text records
  Packed fits = Pack(lines, "\r\n", 4);                     // header + message + 2
  EXPECT_TRUE(fits.appended);
  EXPECT_EQ(fits.records, 4u);
  Packed over = Pack(lines, "\r\n", 3);
  EXPECT_FALSE(over.appended);
  EXPECT_EQ(over.records, 1u);  // the header alone, as before the message
}

}  // namespace
}  // namespace kesto

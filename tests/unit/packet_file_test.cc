// Message text packed into the packet's 128-byte text records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/session_packet.h"
#include "support/mini_board.h"

namespace kesto {
namespace {

// What one Pack call left behind. When the packet holds no complete message record, text_records
// stays 0 and text stays empty, so a refused message shows only in appended and records.
struct Packed {
  bool appended;
  uint16_t text_records;
  std::string text;  // the bytes of the text records
  // Counted in 128-byte records, the header included.
  uint32_t records;
};

Packed Pack(const std::vector<std::string>& lines, std::string_view line_end,
            uint32_t max_records = kMaxPacketRecords, std::string_view cut_note = {}) {
  MiniBoard b;
  DoorSession& s = b.NewSession({}, "");
  s.Door.PacketName = "T";
  CreatePacket(s);
  // Hands the caller's lines to AppendMessage one at a time. Each view points into a string of the
  // vector, so the vector must outlive the call.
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
  bool ok = AppendMessage(s, m, source, line_end, max_records, cut_note);
  uint32_t records = static_cast<uint32_t>(RecordCount(s));
  ClosePacket(s);
  std::string file = b.Read("T.MSG");
  Packed p{ok, 0, "", records};
  // Bytes 0 to 127 are the header, 128 to 255 the message record, and the text starts at 256. A
  // shorter file has no message to decode.
  if (file.size() >= 256) {
    MessageRecord back;
    back.Decode(reinterpret_cast<const uint8_t*>(file.data() + 128));
    p.text_records = back.TextRecords;
    p.text = file.substr(256);
  }
  return p;
}

// Lines are cut to 80 bytes before they are packed: 85 a's count as 80, so 80 + 2 + 45 + 2 = 129
// bytes need two records, the second holding the LF and 127 zeros. With 44 y's the sum is 128,
// which fills one record and adds no zero. The one-byte line end also follows an empty line, so
// "hi" and "" make 4 bytes and 124 zeros.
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
  // The message needs 3 records and the header 1, so a limit of 3 refuses it whole and the count
  // must be back at 1.
  Packed over = Pack(lines, "\r\n", 3);
  EXPECT_FALSE(over.appended);
  EXPECT_EQ(over.records, 1u);  // the header alone, as before the message
}

TEST(PacketText, AMessageWithoutTextStillNeedsItsTextRecord) {
  // The header and the message record leave no room for the one text record every message
  // takes, with a note for cutting or without.
  for (std::string_view note : {std::string_view(), std::string_view("NOTE")}) {
    SCOPED_TRACE(note);
    // A limit of 2 leaves one record after the header, which only the message record could take. A
    // limit of 3 has room for the text record too, filled with zeros.
    Packed one_left = Pack({}, "\r\n", 2, note);
    EXPECT_FALSE(one_left.appended);
    EXPECT_EQ(one_left.records, 1u);
    Packed two_left = Pack({}, "\r\n", 3, note);
    EXPECT_TRUE(two_left.appended);
    EXPECT_EQ(two_left.records, 3u);
    EXPECT_EQ(two_left.text, std::string(128, '\0'));
  }
}

// A limit of 4 leaves two text records, 256 bytes. If "more" follows, the text has to be cut, and
// "12345678" goes as well: with it the text is already 256 bytes and the 6 of the note would not
// fit. Without it, 246 + 6 = 252 bytes and 4 zeros remain.
TEST(PacketText, WithANoteAMessageIsCutToWhatFits) {
  const std::string z(80, 'z'), zl = z + "\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    uint32_t max_records;
    std::string want;  // the text records
  } cases[] = {
      {"fits whole with room for the note", {z, z}, 4, zl + zl + std::string(92, '\0')},
      // 3 x 82 + 10 = 256 bytes: two records exactly, the note would not fit as well.
      {"the last line fits only without the note", {z, z, z, "12345678"}, 4,
       zl + zl + zl + "12345678\r\n"},
      {"cut before a line the note would not follow", {z, z, z, "12345678", "more"}, 4,
       zl + zl + zl + "NOTE\r\n" + std::string(4, '\0')},
      {"one text record", {z, z, z}, 3, zl + "NOTE\r\n" + std::string(40, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Packed p = Pack(c.lines, "\r\n", c.max_records, "NOTE");
    EXPECT_TRUE(p.appended);
    EXPECT_EQ(p.text, c.want);
    EXPECT_EQ(p.text_records, c.want.size() / 128);
    // The 2 stands for the header and the message record; 256 bytes of text give 2 + 2 = 4.
    EXPECT_EQ(p.records, 2 + c.want.size() / 128);
  }
}

// Messages appended in turn, written or only counted: whether each was taken, and the
// records counted after it; *file gets the packet file's bytes.
struct Step {
  bool appended;
  uint64_t records;
  bool operator==(const Step&) const = default;
};
struct Message {
  std::vector<std::string> lines;
  std::string_view note;
};

std::vector<Step> AppendInTurn(bool count_only, const std::vector<Message>& messages,
                               uint32_t max_records, std::string* file) {
  MiniBoard b;
  DoorSession& s = b.NewSession({}, "");
  s.Door.PacketName = "T";
  CreatePacket(s);
  if (count_only) CountPacketMessagesOnly(s);
  std::vector<Step> steps;
  for (const Message& msg : messages) {
    struct VectorLines final : LineSource {
      explicit VectorLines(const std::vector<std::string>& l) : lines(l) {}
      bool Next(std::string_view* line) override {
        if (next == lines.size()) return false;
        *line = lines[next++];
        return true;
      }
      const std::vector<std::string>& lines;
      size_t next = 0;
    } source(msg.lines);
    MessageRecord m;
    const bool ok = AppendMessage(s, m, source, "\r\n", max_records, msg.note);
    steps.push_back({ok, RecordCount(s)});
  }
  ClosePacket(s);
  *file = b.Read("T.MSG");
  return steps;
}

// Counting without writing takes and refuses the same messages and counts the same records
// as writing them, at the record limit, with the note that cuts a message, and after a
// refused message; the file keeps only what was there before the messages.
TEST(PacketText, CountedMessagesMeetTheLimitsAsWrittenOnesDo) {
  const std::string z(80, 'z');
  const std::vector<std::string> three(3, z);
  struct Case {
    const char* name;
    std::vector<Message> messages;
    uint32_t max_records;
  } cases[] = {
      {"fits", {{three, {}}}, 4},
      {"one record short", {{three, {}}}, 3},
      {"no text", {{{}, {}}, {{}, {}}}, 4},
      {"cut with the note", {{{z, z, z, "12345678", "more"}, "NOTE"}}, 4},
      {"last line fits only without the note", {{{z, z, z, "12345678"}, "NOTE"}}, 4},
      {"refused, then a smaller one", {{three, {}}, {std::vector<std::string>(9, z), {}},
                                       {{"short"}, {}}, {three, {}}}, 9},
      {"many", {{three, {}}, {{z}, {}}, {three, {}}, {{}, {}}, {three, {}}}, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string written, counted;
    const std::vector<Step> want = AppendInTurn(false, c.messages, c.max_records, &written);
    const std::vector<Step> got = AppendInTurn(true, c.messages, c.max_records, &counted);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].appended, want[i].appended) << i;
      EXPECT_EQ(got[i].records, want[i].records) << i;
    }
    EXPECT_EQ(counted, written.substr(0, 128));
  }
}

}  // namespace
}  // namespace kesto

// Every record codec against bytes laid out by hand from the file formats.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "msgbase/area_pointer_record.h"
#include "msgbase/message_control_record.h"
#include "packet/packet_format.h"
#include "session/door_user_record.h"
#include "session/host_user_record.h"

namespace kesto {
namespace {

// Taking the array by reference lets N be deduced, so the whole record is compared and a bare
// pointer does not compile. Hex strings also make a mismatch readable in the test output.
template <size_t N>
std::string Hex(const uint8_t (&b)[N]) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (uint8_t c : b) {
    // High half first: 0x2C gives '2', then 'c'.
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Copies no terminating zero, so the byte after the text keeps its value. Each caller sets a
// length byte or a 0 itself where the format needs one.
void Put(uint8_t* at, const char* text) { std::memcpy(at, text, std::strlen(text)); }

TEST(RecordCodecs, DoorUserRecordMatchesTheFileLayout) {
  uint8_t want[100] = {};
  want[0] = 0;
  // A counted string: the length byte comes first and the text follows, here in bytes 2 to 31. The
  // unused tail stays zero.
  want[1] = 8;
  Put(want + 2, "JOHN DOE");
  want[32] = 11;
  Put(want + 33, " 3-03 13:50");
  want[44] = 13;
  Put(want + 45, "XXXXXXXXXXXXX");
  // Numbers are stored low byte first. The top bit is set here, so the signed field must come out
  // negative without losing any bits.
  want[58] = 0x07; want[59] = 0x01; want[60] = 0; want[61] = 0x80;  // 0x80000107
  want[62] = 0x34; want[63] = 0x12;
  want[64] = 'Y';
  // Bytes 65, 66 and 71 are not checked by field name below; only the full round trip covers them.
  want[65] = 1;
  want[66] = 1;
  want[67] = 0x2C; want[68] = 0x01;  // 300
  want[69] = 0xAA; want[70] = 0xBB;  // reserved bytes survive a round trip
  want[71] = 1;
  want[72] = 0xD2; want[73] = 0x04;  // 1234
  want[74] = 0x00; want[75] = 0x04;  // 1024
  want[76] = 1;                      // QWK packets
  want[77] = 0xDD;
  want[99] = 0xCC;

  DoorUserRecord r;
  r.Decode(want);
  EXPECT_EQ(r.Name.view(), "JOHN DOE");
  EXPECT_EQ(r.LastVisit.view(), " 3-03 13:50");
  EXPECT_EQ(r.BagId.view(), "XXXXXXXXXXXXX");
  EXPECT_EQ(r.HostUserNumber, static_cast<int32_t>(0x80000107u));
  EXPECT_EQ(r.HostUserWord, 0x1234);
  EXPECT_EQ(r.Protocol, 'Y');
  EXPECT_EQ(r.MaxPerArea, 300);
  EXPECT_EQ(r.Visits, 1234);
  EXPECT_EQ(r.MaxPacketK, 1024);
  EXPECT_EQ(r.QwkPackets, 1);
  // Left uninitialised on purpose of the comparison: Encode has to write all 100 bytes, or stack
  // leftovers could show up in the hex.
  uint8_t got[100];
  r.Encode(got);
  EXPECT_EQ(Hex(got), Hex(want));
}

TEST(RecordCodecs, CountedStringWritesZerosBeyondItsLengthAndClampsDamagedLengths) {
  uint8_t raw[100] = {};
  raw[1] = 200;  // a damaged length byte
  std::memset(raw + 2, 'A', 30);
  DoorUserRecord r;
  r.Decode(raw);
  // The length byte says 200 but the field holds 30 characters, so the size is cut to 30.
  EXPECT_EQ(r.Name.size(), 30u);
  r.Name = "ANN";
  uint8_t out[100];
  r.Encode(out);
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 2), 3), "ANN");
  // The text starts at byte 2, so ANN ends at byte 4. Bytes 5 to 31 must hold none of the earlier
  // A's.
  for (int i = 5; i < 32; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST(RecordCodecs, HostUserRecordReadsOnlyItsFields) {
  uint8_t raw[176];
  // A non-zero filler makes a read from a wrong offset give a visibly wrong value, where zeros
  // might pass.
  std::memset(raw, 0xEE, sizeof raw);
  Put(raw + 1, "MARY SMITH");
  // The name is ended by a 0 here instead of being counted: ten letters fill bytes 1 to 10, and
  // this byte closes them.
  raw[11] = 0;
  raw[134] = 'C';
  raw[150] = 0x2A; raw[151] = 0; raw[152] = 0; raw[153] = 0;
  raw[154] = 0x05; raw[155] = 0x01;
  HostUserRecord r;
  r.Decode(raw);
  std::string name;
  ASSERT_TRUE(r.NameText(&name));
  EXPECT_EQ(name, "MARY SMITH");
  EXPECT_EQ(r.Level, 'C');
  EXPECT_EQ(r.UserNumber, 42);
  EXPECT_EQ(r.UserWord, 0x0105);

  std::memset(raw + 1, 'Z', 31);  // no 0 byte within the field: matches nobody
  r.Decode(raw);
  EXPECT_FALSE(r.NameText(&name));
}

TEST(RecordCodecs, MessageControlRecordKeepsEveryByte) {
  uint8_t want[128];
  // Multiplying by the odd number 7 modulo 256 gives 128 different bytes, so a swapped, shifted or
  // dropped byte changes the result.
  for (int i = 0; i < 128; ++i) want[i] = static_cast<uint8_t>(i * 7 + 3);
  Put(want + 3, "FROM NAME");
  want[12] = 0;
  MessageControlRecord r;
  r.Decode(want);
  EXPECT_EQ(r.From.Text(30), "FROM NAME");
  // Low byte first: bytes 10 and 17 give 17 * 256 + 10 = 4362.
  EXPECT_EQ(r.Number, static_cast<int16_t>(want[1] | (want[2] << 8)));
  EXPECT_EQ(r.NodeNumber, static_cast<int16_t>(want[116] | (want[117] << 8)));
  EXPECT_EQ(r.Kind, want[118]);
  EXPECT_EQ(r.ReceivedFlags, want[119]);
  EXPECT_EQ(r.Reference[3], static_cast<int16_t>(want[126] | (want[127] << 8)));
  uint8_t got[128];
  r.Encode(got);
  EXPECT_EQ(Hex(got), Hex(want));
}

TEST(RecordCodecs, PointerRecordsKeepTheirUnusedBytes) {
  // The bytes 0x11 and 0x22 and the closing 9, 8, 7, 6 belong to no field checked below. They must
  // come back from Encode as they were read.
  uint8_t want[16] = {1, 0xD2, 0x00, 0x11, 0x22, 0x07, 0, 0, 0, 0x34, 0x12, 1, 9, 8, 7, 6};
  AreaPointerRecord r;
  r.Decode(want);
  EXPECT_EQ(r.Dropped, 1);
  EXPECT_EQ(r.LastRead, 210);
  EXPECT_EQ(r.Owner, 7);
  EXPECT_EQ(r.HashCode, 0x1234);
  EXPECT_EQ(r.AccessPending, 1);
  uint8_t got[16];
  r.Encode(got);
  EXPECT_EQ(Hex(got), Hex(want));

  // The hash is in bytes 2 and 3; 0x55, 0x66 and 0x77 are filler that has to survive.
  uint8_t idx[6] = {0, 0x55, 0x34, 0x12, 0x66, 0x77};
  PointerIndexRecord p;
  p.Decode(idx);
  EXPECT_EQ(p.HashCode, 0x1234);
  uint8_t idx_out[6];
  p.Encode(idx_out);
  EXPECT_EQ(Hex(idx_out), Hex(idx));
}

TEST(RecordCodecs, PacketHeaderLayout) {
  PacketHeader h;
  h.Marker = 0x1A;
  h.ProgramName = "KESTO";
  h.CallerName = "JOHN DOE";
  h.BoardName = "The Night Owl";
  h.FormatMark1 = 20;
  h.FormatMark2 = 16;
  h.CreatedText = " 3-03-91 13:50";
  h.AreaCount = 3;
  h.ColourW = 30;
  h.ColourD = 7;
  h.ColourO = 11;
  h.ColourH = 79;
  h.ColourText = 7;
  // The two bytes differ, so a swap of low and high would show: 0x0102 is laid out as 02, 01.
  h.InstallationNumber = 0x0102;
  h.TotalBagged = 0x0304;
  h.ToYouCount = 5;
  // Starts as zeros, so bytes that no field above fills, such as 74 and 75 and the string tails,
  // are expected to be written as 0.
  uint8_t want[128] = {};
  want[0] = 0x1A;
  want[1] = 5;
  Put(want + 2, "KESTO");
  want[10] = 8;
  Put(want + 11, "JOHN DOE");
  want[41] = 13;
  Put(want + 42, "The Night Owl");
  want[72] = 20;
  want[73] = 16;
  want[76] = 14;
  Put(want + 77, " 3-03-91 13:50");
  want[91] = 3;
  want[92] = 30; want[93] = 7; want[94] = 11; want[95] = 79; want[96] = 7;
  want[97] = 0x02; want[98] = 0x01;
  want[99] = 0x04; want[100] = 0x03;
  want[101] = 5;
  uint8_t got[128];
  h.Encode(got);
  EXPECT_EQ(Hex(got), Hex(want));
  PacketHeader back;
  back.Decode(want);
  EXPECT_EQ(back.CreatedText.view(), " 3-03-91 13:50");
  EXPECT_EQ(back.TotalBagged, 0x0304);
}

TEST(RecordCodecs, AreaRecordLayout) {
  AreaRecord a;
  a.Description = "Local Chatter";
  a.AreaDir = "C:\\GT\\MSG\\LOCAL";
  a.PointerRecord = 4;
  a.PointerBefore = -2;
  a.LastBagged = 0x0203;
  a.LastRead = -1;
  a.FirstRecord = 0x0405;
  a.EndRecord = 0x0607;
  a.AreaTag = '1';
  a.Status = 2;
  uint8_t want[128] = {};
  want[0] = 13;
  Put(want + 1, "Local Chatter");
  want[61] = 15;
  Put(want + 62, "C:\\GT\\MSG\\LOCAL");
  want[107] = 4;
  // -2 in two's complement is FFFEh, stored as FE, FF.
  want[109] = 0xFE; want[110] = 0xFF;
  want[111] = 0x03; want[112] = 0x02;
  want[115] = 0xFF; want[116] = 0xFF;
  want[117] = 0x05; want[118] = 0x04;
  want[119] = 0x07; want[120] = 0x06;
  want[121] = '1';
  want[126] = 2;
  uint8_t got[128];
  a.Encode(got);
  EXPECT_EQ(Hex(got), Hex(want));
}

TEST(RecordCodecs, AreaRecordDecodesFromHandLaidBytes) {
  uint8_t raw[128];
  for (size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<uint8_t>(0xA0 + i % 16);
  raw[0] = 5;
  Put(raw + 1, "Mail!");
  raw[61] = 9;
  Put(raw + 62, "C:\\MSG\\M1");
  raw[107] = 0x34; raw[108] = 0x12;  // PointerRecord 1234h
  raw[109] = 0xFF; raw[110] = 0xFF;  // PointerBefore -1
  raw[111] = 0x10; raw[112] = 0x00;  // LastBagged 16
  raw[115] = 0xFE; raw[116] = 0xFF;  // LastRead -2
  raw[117] = 0x02; raw[118] = 0x01;  // FirstRecord 102h
  raw[119] = 0x00; raw[120] = 0x80;  // EndRecord 8000h
  raw[121] = 'Q';
  raw[126] = 1;
  AreaRecord a;
  a.Decode(raw);
  EXPECT_EQ(a.Description.view(), "Mail!");
  EXPECT_EQ(a.AreaDir.view(), "C:\\MSG\\M1");
  EXPECT_EQ(a.PointerRecord, 0x1234);
  EXPECT_EQ(a.PointerBefore, -1);
  EXPECT_EQ(a.LastBagged, 16);
  EXPECT_EQ(a.LastRead, -2);
  EXPECT_EQ(a.FirstRecord, 0x0102);
  // Compares equal only if the field is unsigned; a signed 16-bit one would give -32768. LastRead
  // above is signed, as its FE, FF reads as -2.
  EXPECT_EQ(a.EndRecord, 0x8000);
  EXPECT_EQ(a.AreaTag, 'Q');
  EXPECT_EQ(a.Status, 1);

  // Counted lengths beyond the capacity are clamped, never read past the field.
  raw[0] = 200;
  // The directory text fills bytes 62 to 106, right before PointerRecord at 107. The length is cut
  // from 255 to 45, and the neighbouring number still decodes as before.
  raw[61] = 255;
  a.Decode(raw);
  EXPECT_EQ(a.Description.size(), 60u);
  EXPECT_EQ(a.AreaDir.size(), 45u);
  EXPECT_EQ(a.PointerRecord, 0x1234);
}

// The shift against the control record shows from NodeNumber on: 114 here and 116 there, Kind 116
// and 118, flags 117 and 119. Number is at byte 1 in both.
TEST(RecordCodecs, MessageRecordSitsTwoBytesLowerThanTheControlRecord) {
  MessageRecord m;
  m.Number = 15;
  m.From = "A";
  m.To = "B";
  m.Subject = "S";
  m.Date = "03-01-91";
  m.NetNumber = 1;
  m.Time = "12:00";
  m.WeekDay = 6;
  m.NodeNumber = 2;
  m.Kind = 1;
  m.ReceivedFlags = 16;
  m.Reference[0] = 1;
  m.Reference[3] = -1;
  m.TextRecords = 3;
  uint8_t got[128];
  m.Encode(got);
  EXPECT_EQ(got[1], 15);
  EXPECT_EQ(got[3], 1);
  EXPECT_EQ(got[4], 'A');
  // Each of these names takes a length byte and 30 characters, so they start at 3, 34 and 65, and
  // the date follows at 96.
  EXPECT_EQ(got[34], 1);
  EXPECT_EQ(got[65], 1);
  EXPECT_EQ(got[96], 8);
  EXPECT_EQ(got[105], 1);
  EXPECT_EQ(got[107], 5);
  EXPECT_EQ(got[113], 6);
  EXPECT_EQ(got[114], 2);
  EXPECT_EQ(got[116], 1);
  EXPECT_EQ(got[117], 16);
  EXPECT_EQ(got[118], 1);
  EXPECT_EQ(got[124], 0xFF);
  EXPECT_EQ(got[125], 0xFF);
  // In the control record this byte holds the low half of Reference[3], so the two codecs cannot
  // be exchanged.
  EXPECT_EQ(got[126], 3);
  MessageRecord back;
  back.Decode(got);
  EXPECT_EQ(back.Time.view(), "12:00");
  EXPECT_EQ(back.TextRecords, 3);
}

TEST(RecordCodecs, ConcealedPathsAgainstHandLaidBytes) {
  // The mark 5, then every byte raised by 2Dh modulo 256: what the offline reader undoes.
  EXPECT_EQ(ConcealPath("C:\\A1"), std::string("\x05\x70\x67\x89\x6E\x5E"));
  // D3h + 2Dh = 100h wraps to 00, and FFh + 2Dh = 12Ch wraps to 2C. The explicit lengths keep the
  // 0 byte from ending the string.
  EXPECT_EQ(ConcealPath(std::string("\xD3\xFF", 2)), std::string("\x05\x00\x2C", 3));
  EXPECT_EQ(ConcealPath(""), "\x05");
  EXPECT_EQ(RevealPath(std::string("\x05\x70\x67\x89\x6E\x5E")), "C:\\A1");
  EXPECT_EQ(RevealPath(std::string("\x05\x00\x2C", 3)), std::string("\xD3\xFF", 2));
  // The first byte is not 5, so the text comes back whole, including that byte.
  EXPECT_EQ(RevealPath("\x06pg"), "\x06pg") << "without the mark a path is plain";
}

TEST(RecordCodecs, ConcealedPathsRoundTrip) {
  EXPECT_EQ(RevealPath("C:\\GT\\MSG"), "C:\\GT\\MSG");
  std::string p = "C:\\GT\\MSG\\A_VERY_LONG_DIRECTORY_NAME_OF_4444";
  ASSERT_EQ(p.size(), 44u);
  std::string c = ConcealPath(p);
  // The mark adds one byte, so a path of 44 characters just fills the 45 that AreaDir can hold.
  EXPECT_EQ(c.size(), 45u);
  EXPECT_EQ(static_cast<uint8_t>(c[0]), 5);
  EXPECT_NE(c.substr(1), p);
  EXPECT_EQ(RevealPath(c), p);
  // Every byte value survives, wrapping modulo 256.
  std::string all;
  // Gives 250 to 255 and then 0 to 37. The string thus holds a 0 and a plain 5, neither of which
  // may be taken for an end or a mark.
  for (int i = 0; i < 44; ++i) all.push_back(static_cast<char>(250 + i));
  EXPECT_EQ(RevealPath(ConcealPath(all)), all);
}

}  // namespace
}  // namespace kesto

/*
 * Turns the three packet record types into 128-byte images and back, and conceals or reveals
 * directory strings. Each Encode clears the record and puts its fields at fixed byte offsets; the
 * matching Decode reads the same offsets, so the two must change together. AreaDir is stored as it
 * stands: calling ConcealPath and RevealPath is left to the code that fills or uses the record.
 */
#include "packet/packet_format.h"

#include <cstring>

#include "util/coding.h"

namespace kesto {

void PacketHeader::Encode(uint8_t* dst) const {
  // No field covers bytes 74 to 75 and 102 to 127; without this they would carry whatever dst held
  // into the packet.
  std::memset(dst, 0, kEncodedLength);
  EncodeU8(dst + 0, Marker);
  ProgramName.Encode(dst + 1);
  CallerName.Encode(dst + 10);
  BoardName.Encode(dst + 41);
  EncodeU8(dst + 72, FormatMark1);
  EncodeU8(dst + 73, FormatMark2);
  CreatedText.Encode(dst + 76);
  EncodeU8(dst + 91, AreaCount);
  EncodeU8(dst + 92, ColourW);
  EncodeU8(dst + 93, ColourD);
  EncodeU8(dst + 94, ColourO);
  EncodeU8(dst + 95, ColourH);
  EncodeU8(dst + 96, ColourText);
  EncodeU16(dst + 97, InstallationNumber);
  EncodeU16(dst + 99, TotalBagged);
  EncodeU8(dst + 101, ToYouCount);
}

void PacketHeader::Decode(const uint8_t* src) {
  Marker = DecodeU8(src + 0);
  ProgramName.Decode(src + 1);
  CallerName.Decode(src + 10);
  BoardName.Decode(src + 41);
  FormatMark1 = DecodeU8(src + 72);
  FormatMark2 = DecodeU8(src + 73);
  CreatedText.Decode(src + 76);
  AreaCount = DecodeU8(src + 91);
  ColourW = DecodeU8(src + 92);
  ColourD = DecodeU8(src + 93);
  ColourO = DecodeU8(src + 94);
  ColourH = DecodeU8(src + 95);
  ColourText = DecodeU8(src + 96);
  InstallationNumber = DecodeU16(src + 97);
  TotalBagged = DecodeU16(src + 99);
  ToYouCount = DecodeU8(src + 101);
}

void AreaRecord::Encode(uint8_t* dst) const {
  // The gaps here are bytes 113 to 114, 122 to 125 and 127.
  std::memset(dst, 0, kEncodedLength);
  Description.Encode(dst + 0);
  AreaDir.Encode(dst + 61);
  EncodeU16(dst + 107, PointerRecord);
  EncodeI16(dst + 109, PointerBefore);
  EncodeI16(dst + 111, LastBagged);
  EncodeI16(dst + 115, LastRead);
  EncodeU16(dst + 117, FirstRecord);
  EncodeU16(dst + 119, EndRecord);
  EncodeU8(dst + 121, AreaTag);
  EncodeU8(dst + 126, Status);
}

void AreaRecord::Decode(const uint8_t* src) {
  Description.Decode(src + 0);
  AreaDir.Decode(src + 61);
  PointerRecord = DecodeU16(src + 107);
  PointerBefore = DecodeI16(src + 109);
  LastBagged = DecodeI16(src + 111);
  LastRead = DecodeI16(src + 115);
  FirstRecord = DecodeU16(src + 117);
  EndRecord = DecodeU16(src + 119);
  AreaTag = DecodeU8(src + 121);
  Status = DecodeU8(src + 126);
}

// The fields fill all 128 bytes, so a further field would have no room.
void MessageRecord::Encode(uint8_t* dst) const {
  std::memset(dst, 0, kEncodedLength);
  EncodeU8(dst + 0, Killed);
  EncodeI16(dst + 1, Number);
  From.Encode(dst + 3);
  To.Encode(dst + 34);
  Subject.Encode(dst + 65);
  Date.Encode(dst + 96);
  EncodeI16(dst + 105, NetNumber);
  Time.Encode(dst + 107);
  EncodeU8(dst + 113, WeekDay);
  EncodeI16(dst + 114, NodeNumber);
  EncodeU8(dst + 116, Kind);
  EncodeU8(dst + 117, ReceivedFlags);
  for (int i = 0; i < 4; ++i) EncodeI16(dst + 118 + 2 * i, Reference[i]);
  EncodeU16(dst + 126, TextRecords);
}

void MessageRecord::Decode(const uint8_t* src) {
  Killed = DecodeU8(src + 0);
  Number = DecodeI16(src + 1);
  From.Decode(src + 3);
  To.Decode(src + 34);
  Subject.Decode(src + 65);
  Date.Decode(src + 96);
  NetNumber = DecodeI16(src + 105);
  Time.Decode(src + 107);
  WeekDay = DecodeU8(src + 113);
  NodeNumber = DecodeI16(src + 114);
  Kind = DecodeU8(src + 116);
  ReceivedFlags = DecodeU8(src + 117);
  for (int i = 0; i < 4; ++i) Reference[i] = DecodeI16(src + 118 + 2 * i);
  TextRecords = DecodeU16(src + 126);
}

// The result is one byte longer than plain, so AreaDir, with capacity 45, has room for a concealed
// path of 44 characters.
std::string ConcealPath(std::string_view plain) {
  std::string out(1, static_cast<char>(kConcealMark));
  // The sum is cut to 8 bits: 0x43 becomes 0x70, and 0xE0 wraps to 0x0D.
  for (char c : plain) out.push_back(static_cast<char>(static_cast<uint8_t>(c) + kConcealAmount));
  return out;
}

std::string RevealPath(std::string_view path) {
  // Text without the mark comes back unchanged, so either form can be passed; the empty test comes
  // first because path[0] is read next.
  if (path.empty() || static_cast<uint8_t>(path[0]) != kConcealMark) return std::string(path);
  std::string out;
  for (size_t i = 1; i < path.size(); ++i) {
    // The cut to 8 bits undoes the wrap too: 0x0D less 0x2D is -32, which as a byte is 0xE0.
    out.push_back(static_cast<char>(static_cast<uint8_t>(path[i]) - kConcealAmount));
  }
  return out;
}

}  // namespace kesto

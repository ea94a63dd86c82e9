// A mail packet read whole from its bytes with the door's record codecs, checked as a reader
// relies on it: the header, the area records, and per area the message records each followed
// by its text records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "packet/packet_format.h"

namespace kesto {

enum class PacketStyle {
  kUnknown,  // no message has a text line: nothing tells the styles apart
  kOld,      // lines end in CR LF, colour bytes are foregrounds
  kNew,      // lines end in E3h, colour bytes are background * 16 + foreground
};

struct PacketMessage {
  int area = 0;         // 1-based area number
  uint32_t record = 0;  // record number of the message record
  MessageRecord head;
  std::string stream;   // the text bytes up to the first 0 byte
};

struct PacketView {
  PacketHeader header;
  std::vector<AreaRecord> areas;  // areas[k - 1] is area k
  std::vector<PacketMessage> messages;
  uint32_t records = 0;
  PacketStyle style = PacketStyle::kUnknown;
};

// The text bytes of a message's text records: up to the first 0 byte, or all of them.
std::string_view PacketTextStream(std::string_view text_records);
// The lines of a stream in the given style's line end (a last line without one is kept).
std::vector<std::string> PacketTextLines(std::string_view stream, PacketStyle style);
std::string_view LineEndOf(PacketStyle style);

// False with a one-line *error when bytes are no whole packet.
bool ReadPacket(std::string_view bytes, PacketView* out, std::string* error);

}  // namespace kesto

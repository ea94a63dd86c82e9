// Operations on the session's packet file PacketName.MSG (format in packet_format.h). Every
// operation is strict.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "packet/packet_format.h"

namespace kesto {

class DoorSession;

// Creates PacketName.MSG in the work directory (replacing an old one) and writes Header as
// record 0.
void CreatePacket(DoorSession& s);
// Opens the existing packet file again (after its transfer).
void OpenPacket(DoorSession& s);
void ClosePacket(DoorSession& s);

// Appends one area record after the records written so far; area k's record is also kept
// in the area table.
void AppendAreaRecord(DoorSession& s, const AreaRecord& r);
// Makes PacketName.MSG anew from memory: the header and every area record as the door last
// wrote them. Used when a caller's upload may have replaced the file before bagging.
void RewritePacket(DoorSession& s);
PacketHeader ReadHeader(DoorSession& s);
void WriteHeader(DoorSession& s, const PacketHeader& h);
AreaRecord ReadAreaRecord(DoorSession& s, uint16_t k);
void WriteAreaRecord(DoorSession& s, uint16_t k, const AreaRecord& r);

// Records now in the file.
uint32_t RecordCount(DoorSession& s);
// RecordCount * 128 div 1024, in 32 bits.
int32_t SizeK(DoorSession& s);

// Record numbers in the packet are 16-bit: the file never holds more records than this.
constexpr uint32_t kMaxPacketRecords = 65535;

// Appends one message: its record as a placeholder, the text records of the lines next_line
// yields (each cut to 80 characters and followed by line_end; next_line returns false after
// the last), and the record again with TextRecords set. When the message would take the packet
// past max_records, nothing of it stays in the file and the result is false; no record beyond
// that limit is ever written.
bool AppendMessage(DoorSession& s, MessageRecord m,
                   const std::function<bool(std::string*)>& next_line, std::string_view line_end,
                   uint32_t max_records = kMaxPacketRecords);

// Cuts the packet back to its first `records` records.
void TruncatePacket(DoorSession& s, uint32_t records);

}  // namespace kesto

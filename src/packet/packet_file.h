// Operations on the session's packet file PacketName.MSG (format in packet_format.h). Every
// operation is strict.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "packet/packet_format.h"

namespace kesto {

class DoorSession;

// Creates PacketName.MSG in the work directory (replacing an old one) and writes Header as
// record 0.
void CreatePacket(DoorSession& s);
// Opens the existing packet file again (after its transfer).
void OpenPacket(DoorSession& s);
void ClosePacket(DoorSession& s);

// Appends one area record after the records written so far.
void AppendAreaRecord(DoorSession& s, const AreaRecord& r);
PacketHeader ReadHeader(DoorSession& s);
void WriteHeader(DoorSession& s, const PacketHeader& h);
AreaRecord ReadAreaRecord(DoorSession& s, uint16_t k);
void WriteAreaRecord(DoorSession& s, uint16_t k, const AreaRecord& r);

// Records now in the file.
uint32_t RecordCount(DoorSession& s);
// RecordCount * 128 div 1024, in 32 bits.
int32_t SizeK(DoorSession& s);

// Streams one message's text into text records. Feed it lines (each cut to 80 characters and
// followed by the line end) and finish it: AppendMessage's building block.
class PacketTextStream {
 public:
  PacketTextStream(DoorSession& s, std::string_view line_end);
  void AddLine(std::string_view line);
  // Writes the last record; returns the number of text records written.
  uint16_t Finish();

 private:
  void Put(std::string_view bytes);
  DoorSession& s_;
  std::string line_end_;
  uint8_t record_[kPacketRecordLength] = {};
  size_t used_ = 0;
  uint16_t records_ = 0;
};

// Writes the message record as a placeholder, the text records of lines, and the message
// record again with TextRecords set; the file ends up positioned at its end.
void AppendMessage(DoorSession& s, MessageRecord m, const std::vector<std::string>& lines,
                   std::string_view line_end);

}  // namespace kesto

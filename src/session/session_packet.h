// The session's packet file, PacketName.MSG in the work directory. Every operation is strict;
// area records written are also kept in the area table, from which the door decides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "packet/packet_file.h"

namespace kesto {

class DoorSession;

// Creates PacketName.MSG in the work directory (replacing an old one) with Header as record 0.
void CreatePacket(DoorSession& s);
void ClosePacket(DoorSession& s);

// Appends one area record after the records written so far.
void AppendAreaRecord(DoorSession& s, const AreaRecord& r);
void WriteAreaRecord(DoorSession& s, uint16_t k, const AreaRecord& r);
void WriteHeader(DoorSession& s, const PacketHeader& h);
// Makes PacketName.MSG anew from memory: the header and every area record as the door last
// wrote them. Used when a caller's upload may have replaced the file before bagging.
void RewritePacket(DoorSession& s);

// The messages bagged from now on are only counted in the packet file (PacketFile::
// CountMessagesOnly): the caller's packet goes out in QWK.
void CountPacketMessagesOnly(DoorSession& s);
uint64_t RecordCount(DoorSession& s);
int32_t SizeK(DoorSession& s);

// PacketFile::AppendMessage on the session's packet; false when the message did not fit.
bool AppendMessage(DoorSession& s, MessageRecord m, LineSource& next_line,
                   std::string_view line_end, uint64_t max_records = kMaxPacketRecords,
                   std::string_view cut_note = {});

}  // namespace kesto

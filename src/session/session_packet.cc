/*
 * Keeps the session's packet file and the in-memory area table in step, handing file work to
 * s.Packet and its statuses to Strict. A rewrite rebuilds the file from s.Header and the table
 * alone, so both area writes here also store their record in the table.
 */
#include "session/session_packet.h"

#include "session/door_session.h"

namespace kesto {

namespace {

std::string PacketFileName(DoorSession& s) { return s.Door.PacketName.str() + ".MSG"; }

// Slots run from 1 to AreaCount; an index outside that range leaves the table alone but does not
// stop the file write.
void Remember(DoorSession& s, uint64_t k, const AreaRecord& r) {
  if (k >= 1 && k <= s.Areas.AreaCount) s.Areas.Record[k] = r;
}

}  // namespace

void CreatePacket(DoorSession& s) {
  Strict(s.Packet.Create(s.env, PacketFileName(s), s.Header));
}

void ClosePacket(DoorSession& s) { Strict(s.Packet.Close()); }

void AppendAreaRecord(DoorSession& s, const AreaRecord& r) {
  uint64_t index = 0;
  Strict(s.Packet.AppendArea(r, &index));
  Remember(s, index, r);
}

void WriteAreaRecord(DoorSession& s, uint16_t k, const AreaRecord& r) {
  Remember(s, k, r);
  Strict(s.Packet.WriteArea(k, r));
}

void WriteHeader(DoorSession& s, const PacketHeader& h) { Strict(s.Packet.WriteHeader(h)); }

void RewritePacket(DoorSession& s) {
  Strict(s.Packet.Close());
  // A name the caller's archive left may be a link: the packet is made anew, never through it.
  IgnoreStatus(s.env.DeleteFile(PacketFileName(s)));
  CreatePacket(s);
  // The table already holds these records, so they go straight to the file without passing through
  // WriteAreaRecord.
  for (uint16_t k = 1; k <= s.Areas.AreaCount; ++k) {
    Strict(s.Packet.WriteArea(k, s.Areas.Record[k]));
  }
}

void CountPacketMessagesOnly(DoorSession& s) { s.Packet.CountMessagesOnly(); }

uint64_t RecordCount(DoorSession& s) {
  uint64_t n = 0;
  Strict(s.Packet.RecordCount(&n));
  return n;
}

int32_t SizeK(DoorSession& s) { return PacketSizeK(RecordCount(s)); }

bool AppendMessage(DoorSession& s, MessageRecord m, LineSource& next_line,
                   std::string_view line_end, uint64_t max_records,
                   std::string_view cut_note) {
  bool fitted = false;
  Strict(s.Packet.AppendMessage(m, next_line, line_end, max_records, &fitted, cut_note));
  return fitted;
}

}  // namespace kesto

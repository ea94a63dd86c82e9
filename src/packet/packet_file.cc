#include "packet/packet_file.h"

#include <algorithm>
#include <cstring>

#include "session/door_session.h"

namespace kesto {

namespace {

std::string PacketFileName(DoorSession& s) { return s.Door.PacketName.str() + ".MSG"; }

void WriteRecord(DoorSession& s, uint32_t index, const uint8_t* rec) {
  Strict(s.PacketFile.Write(index, rec));
}

void ReadRecord(DoorSession& s, uint32_t index, uint8_t* rec) {
  bool found = false;
  Strict(s.PacketFile.Read(index, rec, &found));
  if (!found) StrictFailure(Status::Error(kDosReadError));
}

}  // namespace

void CreatePacket(DoorSession& s) {
  Strict(s.PacketFile.Open(s.env, PacketFileName(s), OpenMode::kCreate, /*exclusive=*/true));
  WriteHeader(s, s.Header);
}

void OpenPacket(DoorSession& s) {
  Strict(s.PacketFile.Open(s.env, PacketFileName(s), OpenMode::kReadWrite, /*exclusive=*/true));
}

void ClosePacket(DoorSession& s) { Strict(s.PacketFile.Close()); }

void AppendAreaRecord(DoorSession& s, const AreaRecord& r) {
  uint8_t rec[kPacketRecordLength];
  r.Encode(rec);
  Strict(s.PacketFile.Append(rec, nullptr));
}

PacketHeader ReadHeader(DoorSession& s) {
  uint8_t rec[kPacketRecordLength];
  ReadRecord(s, 0, rec);
  PacketHeader h;
  h.Decode(rec);
  return h;
}

void WriteHeader(DoorSession& s, const PacketHeader& h) {
  uint8_t rec[kPacketRecordLength];
  h.Encode(rec);
  WriteRecord(s, 0, rec);
}

AreaRecord ReadAreaRecord(DoorSession& s, uint16_t k) {
  uint8_t rec[kPacketRecordLength];
  ReadRecord(s, k, rec);
  AreaRecord r;
  r.Decode(rec);
  return r;
}

void WriteAreaRecord(DoorSession& s, uint16_t k, const AreaRecord& r) {
  uint8_t rec[kPacketRecordLength];
  r.Encode(rec);
  WriteRecord(s, k, rec);
}

uint32_t RecordCount(DoorSession& s) {
  uint32_t n = 0;
  Strict(s.PacketFile.Count(&n));
  return n;
}

int32_t SizeK(DoorSession& s) {
  return static_cast<int32_t>(static_cast<uint32_t>(RecordCount(s)) * 128u / 1024u);
}

PacketTextStream::PacketTextStream(DoorSession& s, std::string_view line_end)
    : s_(s), line_end_(line_end) {}

void PacketTextStream::Put(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t n = std::min(bytes.size(), kPacketRecordLength - used_);
    std::memcpy(record_ + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    if (used_ == kPacketRecordLength) {
      Strict(s_.PacketFile.Append(record_, nullptr));
      ++records_;
      used_ = 0;
    }
  }
}

void PacketTextStream::AddLine(std::string_view line) {
  Put(line.substr(0, 80));
  Put(line_end_);
}

uint16_t PacketTextStream::Finish() {
  // A stream that filled its last record exactly gets no 0 byte; every other stream (the empty
  // one included) ends with one in its last record.
  if (used_ > 0 || records_ == 0) {
    std::memset(record_ + used_, 0, kPacketRecordLength - used_);
    Strict(s_.PacketFile.Append(record_, nullptr));
    ++records_;
    used_ = 0;
  }
  return records_;
}

void AppendMessage(DoorSession& s, MessageRecord m, const std::vector<std::string>& lines,
                   std::string_view line_end) {
  uint32_t r = RecordCount(s);
  m.TextRecords = 0;
  uint8_t rec[kPacketRecordLength];
  m.Encode(rec);
  WriteRecord(s, r, rec);
  PacketTextStream text(s, line_end);
  for (const std::string& line : lines) text.AddLine(line);
  m.TextRecords = text.Finish();
  m.Encode(rec);
  WriteRecord(s, r, rec);
}

}  // namespace kesto

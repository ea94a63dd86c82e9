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
  uint32_t index = 0;
  Strict(s.PacketFile.Append(rec, &index));
  if (index >= 1 && index <= s.Areas.AreaCount) s.Areas.Record[index] = r;
}

void RewritePacket(DoorSession& s) {
  Strict(s.PacketFile.Close());
  // A name the caller's archive left may be a link: the packet is made anew, never through it.
  s.env.DeleteFile(PacketFileName(s));
  CreatePacket(s);
  for (uint16_t k = 1; k <= s.Areas.AreaCount; ++k) {
    uint8_t rec[kPacketRecordLength];
    s.Areas.Record[k].Encode(rec);
    WriteRecord(s, k, rec);
  }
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
  if (k >= 1 && k <= s.Areas.AreaCount) s.Areas.Record[k] = r;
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

namespace {

constexpr size_t kLineLength = 80;

// Text records a stream of this many bytes takes: a 0 byte follows the last character unless
// the stream fills its last record exactly, and the empty stream still takes one record.
uint32_t TextRecordsFor(uint64_t bytes) {
  return bytes == 0 ? 1
                    : static_cast<uint32_t>((bytes + kPacketRecordLength - 1) / kPacketRecordLength);
}

// A message's text stream, cut into records as they fill up.
class TextStream {
 public:
  TextStream(DoorSession& s, std::string_view line_end) : s_(s), line_end_(line_end) {}

  void AddLine(std::string_view line) {
    Put(line.substr(0, kLineLength));
    Put(line_end_);
  }
  // Writes the last record; returns the number of text records written.
  uint16_t Finish() {
    if (used_ > 0 || records_ == 0) {
      std::memset(record_ + used_, 0, kPacketRecordLength - used_);
      Strict(s_.PacketFile.Append(record_, nullptr));
      ++records_;
      used_ = 0;
    }
    return records_;
  }

 private:
  void Put(std::string_view bytes) {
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

  DoorSession& s_;
  std::string_view line_end_;
  uint8_t record_[kPacketRecordLength] = {};
  size_t used_ = 0;
  uint16_t records_ = 0;
};

}  // namespace

bool AppendMessage(DoorSession& s, MessageRecord m,
                   const std::function<bool(std::string*)>& next_line, std::string_view line_end,
                   uint32_t max_records) {
  const uint32_t at = RecordCount(s);
  if (static_cast<uint64_t>(at) + 1 + TextRecordsFor(0) > max_records) return false;
  uint8_t rec[kPacketRecordLength];
  m.TextRecords = 0;
  m.Encode(rec);
  WriteRecord(s, at, rec);
  TextStream stream(s, line_end);
  uint64_t bytes = 0;
  std::string line;
  while (next_line(&line)) {
    bytes += std::min(line.size(), kLineLength) + line_end.size();
    if (static_cast<uint64_t>(at) + 1 + TextRecordsFor(bytes) > max_records) {
      TruncatePacket(s, at);
      return false;
    }
    stream.AddLine(line);
  }
  m.TextRecords = stream.Finish();
  m.Encode(rec);
  WriteRecord(s, at, rec);
  return true;
}

void TruncatePacket(DoorSession& s, uint32_t records) {
  Strict(s.PacketFile.Flush());
  Strict(s.PacketFile.file()->Truncate(static_cast<uint64_t>(records) * kPacketRecordLength));
  // The record file keeps the packet's record count itself: open it afresh to recount.
  ClosePacket(s);
  OpenPacket(s);
}

}  // namespace kesto

// The packet file PacketName.MSG (record layouts in packet_format.h): the header as record 0,
// one area record per area, then the messages. Every operation returns its failure; the
// session decides that they are strict.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "packet/packet_format.h"
#include "platform/env.h"
#include "platform/status.h"
#include "util/record_file.h"

namespace kesto {

// Record numbers in the packet are 16-bit: the file never holds more records than this.
constexpr uint32_t kMaxPacketRecords = 65535;

// A message's text lines, one at a time; Next is false after the last. A line need only
// stay valid until the next call.
class LineSource {
 public:
  virtual bool Next(std::string_view* line) = 0;

 protected:
  ~LineSource() = default;
};

class PacketFile {
 public:
  PacketFile() = default;
  PacketFile(const PacketFile&) = delete;
  PacketFile& operator=(const PacketFile&) = delete;

  // Creates the file (replacing an old one) and writes h as record 0.
  Status Create(Env& env, const std::string& dos_path, const PacketHeader& h);
  // Opens an existing packet file (after its transfer).
  Status Open(Env& env, const std::string& dos_path);
  Status Close() { return file_.Close(); }
  Status Flush() { return file_.Flush(); }
  bool is_open() const { return file_.is_open(); }

  Status WriteHeader(const PacketHeader& h);
  Status WriteArea(uint16_t k, const AreaRecord& r);
  // Appends an area record after the records written so far; *index gets its number.
  Status AppendArea(const AreaRecord& r, uint64_t* index);

  // Records now in the file.
  Status RecordCount(uint64_t* count);

  // Appends one message: its record as a placeholder, the text records of the lines
  // next_line yields (each cut to 80 characters and followed by line_end; next_line returns
  // false after the last), and the record again with TextRecords set. When the message would
  // take the packet past max_records, nothing of it stays in the file and *fitted is false;
  // no record beyond that limit is ever written. With a cut_note the message is instead cut
  // to the lines that fit with the note as its last line (a message larger than a whole
  // packet must not stop every later download in front of it); *fitted is then false only
  // when not even the record and one text record fit.
  Status AppendMessage(MessageRecord m, LineSource& next_line, std::string_view line_end,
                       uint64_t max_records, bool* fitted, std::string_view cut_note = {});

  // Cuts the packet back to its first `records` records.
  Status Truncate(uint64_t records);

  // From now on messages are counted, not written: their records still drive the limits
  // while the caller's packet goes out in another format. Create and Open end it.
  void CountMessagesOnly() { count_only_ = true; }

 private:
  // The header and area records are rewritten in place without sending the held messages
  // out first: the packet is this door's alone until it is closed.
  Status WriteRecord(uint64_t index, const uint8_t* rec) { return file_.Patch(index, rec); }

  // Messages go out in large writes: 2,048 records at a time.
  static constexpr size_t kBufferBytes = 2048 * kPacketRecordLength;
  RecordFile file_{kPacketRecordLength, kBufferBytes};
  bool count_only_ = false;
  uint64_t counted_ = 0;  // message records counted behind the file's
};

// A packet of this many records in K: records * 128 div 1024, in 32 bits.
inline int32_t PacketSizeK(uint64_t records) {
  return static_cast<int32_t>(std::min<uint64_t>(records * 128u / 1024u, INT32_MAX));
}

}  // namespace kesto

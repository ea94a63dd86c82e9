// The received bits of messages in one area's MESSAGE.CTL (record layout in
// message_control_record.h), set as the caller's mail is bagged.
#pragma once

#include <cstdint>
#include <string>

#include "msgbase/message_control_record.h"
#include "platform/env.h"
#include "platform/status.h"
#include "util/record_file.h"

namespace kesto {

// The record is read afresh, since other nodes write the same file, and written back at once;
// only the known unreceived states (0, 16, 32) change, each by its received bit. A record
// that would be written back as it is read is not written. A handle of its own keeps a
// scan's read buffer whole; the file opens at the first mark.
class ReceivedMarks {
 public:
  ReceivedMarks(Env& env, std::string area_dir) : env_(env), area_dir_(std::move(area_dir)) {}

  // Marks message n of an area whose Base is base; a record beyond the end changes nothing.
  // scanned_flags: the record's ReceivedFlags as the scan read it. When they need no mark,
  // the file is not touched: the mark is then the scan's own read of the record, and a node
  // that changes the flags later wins as it would after any mark.
  Status Mark(int16_t base, int32_t n, uint8_t scanned_flags);
  Status Close() { return file_.Close(); }

 private:
  Env& env_;
  std::string area_dir_;
  RecordFile file_{MessageControlRecord::kEncodedLength};
};

// The received flags after the addressee has been given the message.
constexpr uint8_t ReceivedFlagsAfter(uint8_t flags) {
  return (flags == 0 || flags == 16 || flags == 32) ? static_cast<uint8_t>(flags + 1) : flags;
}

}  // namespace kesto

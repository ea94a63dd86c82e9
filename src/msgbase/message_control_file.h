// An area's MESSAGE.CTL (record layout in message_control_record.h): record 0 holds Base,
// record k describes message Base + k.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "msgbase/message_control_record.h"
#include "platform/env.h"
#include "platform/status.h"
#include "util/record_file.h"

namespace kesto {

class MessageControlFile {
 public:
  // buffer_bytes: how much of the file a scan holds at once; an append needs one record.
  explicit MessageControlFile(size_t buffer_bytes = RecordFile::kBufferBytes)
      : file_(MessageControlRecord::kEncodedLength, buffer_bytes) {}

  // Opens AreaDir\MESSAGE.CTL for reading and writing and reads record 0; Base, FirstNumber
  // and EndNumber are taken from it and from the record count at this moment. Fails when the
  // file cannot be opened or record 0 cannot be read (an empty file reads as error 100).
  // *file_opened tells a failed open from a file that opened but whose record 0 or count
  // could not be read.
  Status Open(Env& env, const std::string& area_dir, bool* file_opened = nullptr);
  Status Close() { return file_.Close(); }
  bool is_open() const { return file_.is_open(); }

  // FirstNumber and EndNumber are one past 16 bits at the top of the number range: an area
  // whose last message is 32767 ends at 32768. Records past message 32767 (a file grown by
  // another program, or sparse) have no number a pointer can hold: EndNumber stops at 32768,
  // so a scan reads every record up to there and none beyond.
  static constexpr int32_t kHighestNumber = 32767;
  int16_t Base() const { return base_; }
  int32_t FirstNumber() const { return base_ + 1; }
  int32_t EndNumber() const { return end_number_; }
  const MessageControlRecord& RecordZero() const { return record_zero_; }

  // Reads message n's record (index n - Base); *found is false at or beyond the end of the
  // file (as it was measured at Open) and for numbers below FirstNumber.
  Status ReadControl(int32_t n, MessageControlRecord* rec, bool* found);
  // Writes back the record last read by ReadControl, in its place.
  Status RewriteControl(const MessageControlRecord& rec);

  // For appending between nodes: an exclusive lock on the file, taken before the count and
  // held until the message's text is written. Waits as long as another holder keeps it:
  // between tries, every kLockPollMs of the env's time, waiting(milliseconds waited so far)
  // runs, and may end the run. Fails only when the lock cannot be had at all (a file system
  // without locks); the caller then appends unlocked.
  static constexpr int kLockPollMs = 100;
  Status Lock(Env& env, const std::function<void(int64_t waited_ms)>& waiting);
  Status Unlock();
  // Sets rec.Number := Base + (records now in the file) and appends it; *number gets it.
  // When that number would pass kHighestNumber nothing is written and full() is true: the
  // number would wrap onto messages the area holds already.
  Status AppendControl(MessageControlRecord* rec, int16_t* number);
  // The same in two steps, so that a message's text can be written between them: the number
  // the next record gets, measured afresh (full() as above), then the record appended as
  // that number, in the place the measure found.
  Status NextNumber(int16_t* number);
  Status AppendAs(MessageControlRecord* rec, int16_t number);
  bool full() const { return full_; }

  RecordFile& records() { return file_; }

 private:
  RecordFile file_;
  MessageControlRecord record_zero_;
  int16_t base_ = 0;
  int32_t end_number_ = 0;
  uint64_t last_index_ = 0;
  uint64_t append_index_ = 0;  // where NextNumber found the end
  bool full_ = false;
};

// ControlFieldText: a zero-terminated field's text, cut to its reader length; a view of the
// field, valid while the record it belongs to lives.
template <size_t W>
std::string_view ControlFieldText(const ZeroField<W>& field, size_t max_len) {
  return field.View(max_len);
}

}  // namespace kesto

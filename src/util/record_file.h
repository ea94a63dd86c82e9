// A file of fixed-size records read and written through one buffer, so a scan costs one
// system call per buffer and not per record. Record k lives at byte k * record_size; a
// trailing partial record does not count. Writes are held back until Flush, Close, a read
// outside the held run, or a non-contiguous write; callers flush before waiting for a key or
// starting a child (DoorSession::FlushFiles). Record numbers and counts are 64-bit: they come
// from a file's size, and a file of 2^32 records must not read as an empty one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/status.h"

namespace kesto {

class RecordFile {
 public:
  static constexpr size_t kBufferBytes = 65536;

  explicit RecordFile(size_t record_size, size_t buffer_bytes = kBufferBytes);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // exclusive: no other program changes the file while it is open (the packet file), so the
  // record count is kept here instead of being asked of the host on every Count.
  // *host_opened (when given) tells whether the host opened the file, also when measuring it
  // then failed.
  Status Open(Env& env, const std::string& dos_path, OpenMode mode, bool exclusive = false,
              bool* host_opened = nullptr);
  bool is_open() const { return file_ != nullptr; }
  size_t record_size() const { return record_size_; }

  // Reads record index into rec (record_size bytes). *found is false at or beyond the end.
  Status Read(uint64_t index, uint8_t* rec, bool* found);
  // The records from index on that the buffer holds, filling it when index is outside:
  // *records points at the first (valid until the next call on this file), *count tells how
  // many; 0 at or beyond the end.
  Status ReadRun(uint64_t index, const uint8_t** records, uint64_t* count);
  // Reads record index straight from the file, past the buffer (a record another node may
  // have changed since the buffer was filled).
  Status ReadFresh(uint64_t index, uint8_t* rec, bool* found);
  // Writes record index (at most one past the end).
  Status Write(uint64_t index, const uint8_t* rec);
  // Rewrites a record written before: in the buffer while it is there, otherwise straight to
  // the file, leaving the held run in place (a file only this program writes, whose order of
  // arrival nobody watches).
  Status Patch(uint64_t index, const uint8_t* rec);
  // Writes rec after the last whole record; *index gets its number.
  Status Append(const uint8_t* rec, uint64_t* index);
  // Number of whole records, held-back writes included.
  Status Count(uint64_t* count);
  // The count as last measured (at the open) or extended since, without a new look.
  uint64_t KnownCount() const { return file_records_; }

  // Cuts the file back to its first `records` records; held-back writes beyond are lost.
  Status Truncate(uint64_t records);

  Status Flush();
  // Flushes and closes; a closed file closes again without error.
  Status Close();
  // The whole-file lock between nodes (File::Lock, File::TryLock, File::Unlock): Lock waits
  // as long as another holder keeps it, TryLock tries once.
  Status Lock();
  Status TryLock(bool* busy);
  Status Unlock();

 private:
  Status FillWindow(uint64_t index);

  size_t record_size_;
  size_t capacity_;  // records per buffer
  std::unique_ptr<File> file_;
  std::vector<uint8_t> buffer_;
  // Read window: records [window_start_, window_start_ + window_count_) are in buffer_.
  uint64_t window_start_ = 0;
  uint64_t window_count_ = 0;
  // Held-back writes: records [dirty_start_, dirty_start_ + dirty_count_), also in buffer_.
  uint64_t dirty_count_ = 0;
  bool exclusive_ = false;
  uint64_t file_records_ = 0;  // whole records on disk when last measured or extended
};

}  // namespace kesto

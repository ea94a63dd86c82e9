/*
 * Caches one window of fixed-size records that serves both reads and held-back writes. The window
 * begins at record window_start_; window_count_ records in it are valid, and the first
 * dirty_count_ of them have not reached the file yet. Reads refill the window, and writes to
 * neighbouring records gather in it until Flush sends them in one piece. Refilling, ReadFresh,
 * Truncate and Close flush first, so a write error may surface in a later call.
 */
#include "util/record_file.h"

#include <algorithm>
#include <cstring>

namespace kesto {

// At least one record fits: 4096 bytes with 300-byte records hold 13, and 100 bytes still hold 1.
// record_size must not be 0.
RecordFile::RecordFile(size_t record_size, size_t buffer_bytes)
    : record_size_(record_size), capacity_(std::max<size_t>(1, buffer_bytes / record_size)) {}

// The last flush's error is lost here; a caller that needs it must call Close itself.
RecordFile::~RecordFile() { IgnoreStatus(Close()); }

Status RecordFile::Open(Env& env, const std::string& dos_path, OpenMode mode, bool exclusive,
                        bool* host_opened) {
  IgnoreStatus(Close());
  std::unique_ptr<File> f;
  Status s = env.OpenFile(dos_path, mode, &f);
  if (host_opened) *host_opened = s.ok();
  if (!s.ok()) return s;
  uint64_t bytes = 0;
  s = f->Size(&bytes);
  if (!s.ok()) {
    IgnoreStatus(f->Close());
    return s;
  }
  file_ = std::move(f);
  exclusive_ = exclusive;
  // Allocated once: a file reopened keeps its buffer.
  if (buffer_.size() != capacity_ * record_size_) buffer_.assign(capacity_ * record_size_, 0);
  window_start_ = 0;
  window_count_ = 0;
  dirty_count_ = 0;
  // A partial record at the end is not counted: 1000 bytes of 300-byte records make 3.
  file_records_ = bytes / record_size_;
  return Status::Ok();
}

Status RecordFile::Flush() {
  if (!file_ || dirty_count_ == 0) return Status::Ok();
  Status s = file_->WriteAt(window_start_ * record_size_, buffer_.data(),
                            static_cast<size_t>(dirty_count_ * record_size_));
  // The run is given up even when the write failed; the window then goes too, since its records
  // may no longer match the file.
  dirty_count_ = 0;
  if (!s.ok()) window_count_ = 0;
  return s;
}

Status RecordFile::FillWindow(uint64_t index) {
  Status s = Flush();
  if (!s.ok()) return s;
  size_t got = 0;
  s = file_->ReadAt(index * record_size_, buffer_.data(),
                    capacity_ * record_size_, &got);
  if (!s.ok()) {
    window_count_ = 0;
    return s;
  }
  window_start_ = index;
  window_count_ = got / record_size_;
  file_records_ = std::max<uint64_t>(file_records_, index + window_count_);
  return Status::Ok();
}

Status RecordFile::Read(uint64_t index, uint8_t* rec, bool* found) {
  *found = false;
  if (!file_) return Status::Error(kDosFileNotOpen);
  if (index < window_start_ || index >= window_start_ + window_count_) {
    Status s = FillWindow(index);
    if (!s.ok()) return s;
    // Past the end of the file is no error: the status is Ok and found stays false.
    if (window_count_ == 0) return Status::Ok();
  }
  std::memcpy(rec, buffer_.data() + (index - window_start_) * record_size_, record_size_);
  *found = true;
  return Status::Ok();
}

// The records point into the buffer, so a later call that refills or writes may change them. With
// a window of records 20..29, index 25 yields 5.
Status RecordFile::ReadRun(uint64_t index, const uint8_t** records, uint64_t* count) {
  *records = nullptr;
  *count = 0;
  if (!file_) return Status::Error(kDosFileNotOpen);
  if (index < window_start_ || index >= window_start_ + window_count_) {
    Status s = FillWindow(index);
    if (!s.ok()) return s;
    if (window_count_ == 0) return Status::Ok();
  }
  *records = buffer_.data() + (index - window_start_) * record_size_;
  *count = window_start_ + window_count_ - index;
  return Status::Ok();
}

Status RecordFile::ReadFresh(uint64_t index, uint8_t* rec, bool* found) {
  *found = false;
  if (!file_) return Status::Error(kDosFileNotOpen);
  Status s = Flush();
  if (!s.ok()) return s;
  // ReadAt below fills rec directly; dropping the window makes the next Read ask the file again as
  // well.
  window_count_ = 0;
  size_t got = 0;
  s = file_->ReadAt(index * record_size_, rec, record_size_, &got);
  if (!s.ok()) return s;
  *found = got == record_size_;
  return Status::Ok();
}

Status RecordFile::Write(uint64_t index, const uint8_t* rec) {
  if (!file_) return Status::Error(kDosFileNotOpen);
  // After writing 10, record 11 joins the run and 10 is replaced in place; 13 would leave a gap,
  // so the run is flushed and a new one starts.
  bool extends_run = dirty_count_ > 0 && index >= window_start_ &&
                     index <= window_start_ + dirty_count_ &&
                     index - window_start_ < capacity_;
  bool inside_window = dirty_count_ == 0 && index >= window_start_ &&
                       index < window_start_ + window_count_;
  if (extends_run) {
    const uint64_t slot = index - window_start_;
    std::memcpy(buffer_.data() + slot * record_size_, rec, record_size_);
    dirty_count_ = std::max<uint64_t>(dirty_count_, slot + 1);
    window_count_ = std::max(window_count_, dirty_count_);
  } else if (inside_window) {
    // Keep the read window and write the changed record through at once.
    const uint64_t slot = index - window_start_;
    std::memcpy(buffer_.data() + slot * record_size_, rec, record_size_);
    Status s = file_->WriteAt(index * record_size_, rec, record_size_);
    if (!s.ok()) {
      window_count_ = 0;
      return s;
    }
  } else {
    Status s = Flush();
    if (!s.ok()) return s;
    window_start_ = index;
    window_count_ = 1;
    dirty_count_ = 1;
    std::memcpy(buffer_.data(), rec, record_size_);
  }
  file_records_ = std::max<uint64_t>(file_records_, static_cast<uint64_t>(index) + 1);
  return Status::Ok();
}

// Unlike Write, replaces an existing record without flushing the held run or moving the window.
Status RecordFile::Patch(uint64_t index, const uint8_t* rec) {
  if (!file_) return Status::Error(kDosFileNotOpen);
  if (index >= file_records_) return Write(index, rec);
  const bool held = dirty_count_ > 0 && index >= window_start_ &&
                    index < window_start_ + dirty_count_;
  if (index >= window_start_ && index < window_start_ + window_count_) {
    std::memcpy(buffer_.data() + (index - window_start_) * record_size_, rec, record_size_);
  }
  if (held) return Status::Ok();
  Status s = file_->WriteAt(index * record_size_, rec, record_size_);
  // A failed write leaves the buffer's copy unlike the file's: only the held run stays.
  if (!s.ok()) window_count_ = dirty_count_;
  return s;
}

Status RecordFile::Count(uint64_t* count) {
  *count = 0;
  if (!file_) return Status::Error(kDosFileNotOpen);
  if (exclusive_) {
    *count = file_records_;
    return Status::Ok();
  }
  uint64_t bytes = 0;
  Status s = file_->Size(&bytes);
  if (!s.ok()) return s;
  uint64_t records = bytes / record_size_;
  // Held records beyond the file's end count too: 5 in the file and a run of 2 starting at 5 make
  // 7.
  if (dirty_count_ > 0) {
    records = std::max<uint64_t>(records, static_cast<uint64_t>(window_start_) + dirty_count_);
  }
  file_records_ = records;
  *count = records;
  return Status::Ok();
}

Status RecordFile::Append(const uint8_t* rec, uint64_t* index) {
  uint64_t n = 0;
  Status s = Count(&n);
  if (!s.ok()) return s;
  s = Write(n, rec);
  if (s.ok() && index) *index = n;
  return s;
}

Status RecordFile::Truncate(uint64_t records) {
  if (!file_) return Status::Error(kDosFileNotOpen);
  // A run left held could later be written past the new end and make the file grow again.
  Status s = Flush();
  if (!s.ok()) return s;
  window_count_ = 0;
  s = file_->Truncate(records * record_size_);
  if (!s.ok()) return s;
  file_records_ = records;
  return Status::Ok();
}

Status RecordFile::Lock() {
  if (!file_) return Status::Error(kDosFileNotOpen);
  return file_->Lock();
}

Status RecordFile::TryLock(bool* busy) {
  *busy = false;
  if (!file_) return Status::Error(kDosFileNotOpen);
  return file_->TryLock(busy);
}

Status RecordFile::Unlock() {
  if (!file_) return Status::Error(kDosFileNotOpen);
  return file_->Unlock();
}

Status RecordFile::Close() {
  if (!file_) return Status::Ok();
  // The file is let go even when the flush fails, and the flush's error is returned ahead of the
  // close's.
  Status s = Flush();
  Status c = file_->Close();
  file_.reset();
  window_count_ = 0;
  dirty_count_ = 0;
  return s.ok() ? c : s;
}

}  // namespace kesto

/*
 * Reads and appends CR-terminated text, moving it to and from the file in blocks. On the reading
 * side Peek alone refills the buffer and notes its first Ctrl-Z; LineRun measures from there to
 * the line's end, and both line readers and AtEnd build on these two. A read error is parked in
 * error_ until a ReadLine returns it. On the writing side end_ is the file's length on disk and
 * pending_ the text due to follow it, which Flush joins to the file. Both classes must be opened
 * before use, and reopening closes the earlier file first.
 */
#include "util/text_file.h"

#include <algorithm>
#include <cstring>

namespace kesto {

namespace {
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kCtrlZ = 26;
}  // namespace

Status TextReader::Open(Env& env, const std::string& dos_path) {
  IgnoreStatus(Close());
  std::unique_ptr<File> f;
  Status s = env.OpenFile(dos_path, OpenMode::kRead, &f);
  if (!s.ok()) return s;
  return Open(std::move(f));
}

Status TextReader::Open(std::unique_ptr<File> file) {
  IgnoreStatus(Close());
  file_ = std::move(file);
  // Allocated once: a reader reopened keeps its buffer.
  if (buffer_.size() != kBufferBytes) buffer_.assign(kBufferBytes, 0);
  buffer_offset_ = 0;
  pos_ = 0;
  filled_ = 0;
  ctrl_z_ = 0;
  at_eof_ = false;
  error_ = Status::Ok();
  return Status::Ok();
}

// Refills only when pos_ has reached filled_, which invalidates pointers into buffer_. After a
// failed read filled_ is 0 and buffer_offset_ already points at the failed block, so once the
// error is cleared the next call tries the same offset again.
bool TextReader::Peek(uint8_t* b) {
  if (!file_ || !error_.ok()) return false;
  if (pos_ >= filled_) {
    if (at_eof_) return false;
    buffer_offset_ += filled_;
    pos_ = 0;
    filled_ = 0;
    ctrl_z_ = 0;
    size_t got = 0;
    Status s = file_->ReadAt(buffer_offset_, buffer_.data(), buffer_.size(), &got);
    if (!s.ok()) {
      error_ = s;
      return false;
    }
    filled_ = got;
    // A file of exactly 65536 bytes fills the buffer without setting this; the next fill then gets
    // 0 bytes and sets it.
    at_eof_ = got < buffer_.size();
    const void* z = std::memchr(buffer_.data(), kCtrlZ, filled_);
    ctrl_z_ = z ? static_cast<size_t>(static_cast<const uint8_t*>(z) - buffer_.data()) : filled_;
    if (filled_ == 0) return false;
  }
  *b = buffer_[pos_];
  return true;
}

size_t TextReader::LineRun() const {
  const uint8_t* start = buffer_.data() + pos_;
  // pos_ stops at a Ctrl-Z; were it ever past one, the search would still stay inside.
  const size_t before_end = (pos_ <= ctrl_z_ ? ctrl_z_ : filled_) - pos_;
  const void* cr = std::memchr(start, kCr, before_end);
  return cr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - start) : before_end;
}

// With no file open Peek fails without an error, so this returns true.
bool TextReader::AtEnd() {
  uint8_t b;
  if (Peek(&b)) return b == kCtrlZ;
  // A read error is not the end: the next ReadLine reports it.
  return error_.ok();
}

Status TextReader::ReadLine(std::string* line, size_t max_len) {
  line->clear();
  if (!file_) return Status::Error(kDosFileNotOpen);
  uint8_t b;
  while (Peek(&b)) {
    // Take the run of ordinary bytes up to the next CR or Ctrl-Z in one piece.
    const uint8_t* start = buffer_.data() + pos_;
    size_t avail = filled_ - pos_;
    size_t run = LineRun();
    if (line->size() < max_len) {
      line->append(reinterpret_cast<const char*>(start),
                   std::min(run, max_len - line->size()));
    }
    // The whole run is skipped even when max_len cut what was kept. If it used up the buffer, the
    // loop refills and continues the same line.
    pos_ += run;
    if (run < avail) {
      // The Ctrl-Z is not taken, so further calls stop here again and give empty lines.
      if (start[run] == kCtrlZ) break;
      Take();  // the CR
      // This Peek may refill the buffer when the CR was its last byte, so start must not be used
      // after it.
      if (Peek(&b) && b == kLf) Take();
      break;
    }
  }
  if (!error_.ok()) {
    Status s = error_;
    // The error is reported once; clearing it lets the next read go on.
    error_ = Status::Ok();
    return s;
  }
  return Status::Ok();
}

Status TextReader::ReadLineView(std::string_view* line, size_t max_len) {
  if (file_ && error_.ok() && pos_ < filled_) {
    const uint8_t* start = buffer_.data() + pos_;
    size_t avail = filled_ - pos_;
    size_t run = LineRun();
    if (run < avail) {
      size_t next = run;  // just past the line end
      if (start[run] == kCr) {
        ++next;
        if (next < avail && start[next] == kLf) ++next;
      }
      // The view must outlive AtEnd, so the buffer may not be refilled to find the LF or
      // the end; such a line goes the copying way.
      if (next < avail || at_eof_) {
        *line = std::string_view(reinterpret_cast<const char*>(start), std::min(run, max_len));
        pos_ += next;
        return Status::Ok();
      }
    }
  }
  Status s = ReadLine(&line_, max_len);
  *line = line_;
  return s;
}

Status TextReader::Rewind() {
  if (!file_) return Status::Error(kDosFileNotOpen);
  // Setting filled_ to 0 as well makes the next Peek read from offset 0 instead of serving old
  // bytes.
  buffer_offset_ = 0;
  pos_ = 0;
  filled_ = 0;
  ctrl_z_ = 0;
  at_eof_ = false;
  error_ = Status::Ok();
  return Status::Ok();
}

Status TextReader::Close() {
  if (!file_) return Status::Ok();
  Status s = file_->Close();
  file_.reset();
  return s;
}

Status TextWriter::OpenAppend(Env& env, const std::string& dos_path, bool create) {
  IgnoreStatus(Close());
  std::unique_ptr<File> f;
  Status s =
      env.OpenFile(dos_path, create ? OpenMode::kOpenOrCreate : OpenMode::kReadWrite, &f);
  if (!s.ok()) return s;
  uint64_t size = 0;
  s = f->Size(&size);
  // The text's last two bytes (after the cut), for the line-start test.
  uint8_t last[2] = {0, 0};
  size_t last_got = 0;
  if (s.ok()) {
    // For a file of 300 bytes the tail starts at 172; a Ctrl-Z at tail[10] cuts the file to 182
    // bytes.
    uint64_t tail_start = size > 128 ? size - 128 : 0;
    uint8_t tail[128];
    size_t got = 0;
    s = f->ReadAt(tail_start, tail, static_cast<size_t>(size - tail_start), &got);
    if (s.ok()) {
      size_t kept = got;
      for (size_t i = 0; i < got; ++i) {
        if (tail[i] == kCtrlZ) {
          size = tail_start + i;
          kept = i;
          s = f->Truncate(size);
          break;
        }
      }
      last_got = std::min<size_t>(kept, 2);
      // The bytes are right-aligned, so last[1] is the text's final byte even when only one was
      // kept.
      std::memcpy(last + 2 - last_got, tail + kept - last_got, last_got);
      // A cut at the tail's first byte leaves the text's end before what was read.
      if (s.ok() && last_got < 2 && size > last_got) {
        const uint64_t from = size >= 2 ? size - 2 : 0;
        s = f->ReadAt(from, last, static_cast<size_t>(size - from), &got);
        last_got = got;
        // One byte comes back when the cut text is one byte long, as with 129 bytes and a Ctrl-Z
        // at offset 1; it moves to last[1] to keep the alignment.
        if (got == 1) {
          last[1] = last[0];
          last[0] = 0;
        }
      }
    }
  }
  if (!s.ok()) {
    IgnoreStatus(f->Close());
    return s;
  }
  // A CR ends a line, and an LF only right after a CR.
  at_line_start_ = size == 0 || (last_got >= 1 && last[1] == kCr) ||
                   (last_got == 2 && last[0] == kCr && last[1] == kLf);
  // Members are set only after every step succeeded, so a failed opening leaves the writer closed.
  file_ = std::move(f);
  end_ = size;
  pending_.clear();
  pending_.reserve(kHeldBytes);
  return Status::Ok();
}

Status TextWriter::Create(Env& env, const std::string& dos_path) {
  IgnoreStatus(Close());
  std::unique_ptr<File> f;
  Status s = env.OpenFile(dos_path, OpenMode::kCreate, &f);
  if (!s.ok()) return s;
  file_ = std::move(f);
  end_ = 0;
  at_line_start_ = true;
  pending_.clear();
  pending_.reserve(kHeldBytes);
  return Status::Ok();
}

Status TextWriter::ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) {
  *got = 0;
  if (!file_) return Status::Error(kDosFileNotOpen);
  return file_->ReadAt(offset, buf, n, got);
}

Status TextWriter::CutAt(uint64_t size) {
  if (!file_) return Status::Error(kDosFileNotOpen);
  // Pending text lies past end_, so it goes even when the file itself needs no cut.
  pending_.clear();
  if (size >= end_) return Status::Ok();
  Status s = file_->Truncate(size);
  if (!s.ok()) return s;
  end_ = size;
  at_line_start_ = true;
  return Status::Ok();
}

Status TextWriter::Write(std::string_view text) {
  if (!file_) return Status::Error(kDosFileNotOpen);
  pending_.append(text);
  // At most 4095 bytes wait between calls, so a 255-character line and its CR LF reach 4352,
  // within the reserved 4608.
  if (pending_.size() >= kBufferBytes) return Flush();
  return Status::Ok();
}

// The text may trigger a flush before the CR LF is added, so a line and its end can reach the file
// in separate writes.
Status TextWriter::WriteLine(std::string_view text) {
  Status s = Write(text);
  if (!s.ok()) return s;
  return Write("\r\n");
}

Status TextWriter::Flush() {
  if (!file_) return Status::Error(kDosFileNotOpen);
  if (pending_.empty()) return Status::Ok();
  Status s = file_->WriteAt(end_, pending_.data(), pending_.size());
  if (s.ok()) end_ += pending_.size();
  // The text is dropped after a failed write too, so Close does not try it again; end_ advances
  // only on success.
  pending_.clear();
  return s;
}

Status TextWriter::Close() {
  if (!file_) return Status::Ok();
  Status s = Flush();
  Status c = file_->Close();
  file_.reset();
  // The file is closed even if the flush failed, and the flush's error takes precedence over the
  // close's.
  return s.ok() ? c : s;
}

}  // namespace kesto

#include "msgbase/message_control_file.h"

#include <algorithm>

namespace kesto {

Status MessageControlFile::Open(Env& env, const std::string& area_dir, bool* file_opened) {
  Status s = file_.Open(env, area_dir + "\\MESSAGE.CTL", OpenMode::kReadWrite,
                        /*exclusive=*/false, file_opened);
  if (!s.ok()) return s;
  uint8_t raw[MessageControlRecord::kEncodedLength];
  bool found = false;
  // Record 0 alone: an import needs nothing more, a scan fills the buffer from record 1.
  s = file_.ReadFresh(0, raw, &found);
  if (s.ok() && !found) s = Status::Error(kDosReadError);
  // The open has just measured the file.
  const uint64_t count = file_.KnownCount();
  if (!s.ok()) {
    IgnoreStatus(file_.Close());
    return s;
  }
  record_zero_.Decode(raw);
  base_ = record_zero_.Number;
  // In 64 bits: a count past 2^31 must not turn negative and hide the area.
  end_number_ = static_cast<int32_t>(
      std::min<int64_t>(base_ + static_cast<int64_t>(count), kHighestNumber + 1));
  return Status::Ok();
}

Status MessageControlFile::ReadControl(int32_t n, MessageControlRecord* rec, bool* found) {
  *found = false;
  const int32_t index = n - base_;
  const int32_t end_index = end_number_ - base_;
  if (index < 1 || index >= end_index) return Status::Ok();
  uint8_t raw[MessageControlRecord::kEncodedLength];
  Status s = file_.Read(static_cast<uint64_t>(index), raw, found);
  if (!s.ok() || !*found) return s;
  rec->Decode(raw);
  last_index_ = static_cast<uint64_t>(index);
  return Status::Ok();
}

Status MessageControlFile::RewriteControl(const MessageControlRecord& rec) {
  uint8_t raw[MessageControlRecord::kEncodedLength];
  rec.Encode(raw);
  return file_.Write(last_index_, raw);
}

Status MessageControlFile::Lock(Env& env,
                                const std::function<void(int64_t waited_ms)>& waiting) {
  if (!file_.is_open()) return Status::Error(kDosFileNotOpen);
  // Never given up for a holder that keeps it: appending beside another node's append writes
  // into the middle of its text. What a node writes under the lock is bounded, so a live
  // holder lets go; the wait ends otherwise only as the caller's session ends.
  int64_t waited_ms = 0;
  for (;;) {
    bool busy = false;
    Status s = file_.TryLock(&busy);
    if (!s.ok() || !busy) return s;
    waiting(waited_ms);
    env.Pause(kLockPollMs);
    waited_ms += kLockPollMs;
  }
}

Status MessageControlFile::Unlock() {
  if (!file_.is_open()) return Status::Error(kDosFileNotOpen);
  return file_.Unlock();
}

Status MessageControlFile::AppendControl(MessageControlRecord* rec, int16_t* number) {
  int16_t next = 0;
  Status s = NextNumber(&next);
  if (!s.ok() || full_) return s;
  s = AppendAs(rec, next);
  if (s.ok()) *number = next;
  return s;
}

Status MessageControlFile::NextNumber(int16_t* number) {
  // Flush and measure afresh: other nodes append too.
  Status s = file_.Flush();
  if (!s.ok()) return s;
  uint64_t count = 0;
  s = file_.Count(&count);
  if (!s.ok()) return s;
  // Past the highest number the count would wrap, onto record 0 at 2^32 records.
  full_ = base_ + static_cast<int64_t>(count) > kHighestNumber;
  if (full_) return Status::Ok();
  append_index_ = count;
  *number = static_cast<int16_t>(base_ + static_cast<int32_t>(count));
  return Status::Ok();
}

Status MessageControlFile::AppendAs(MessageControlRecord* rec, int16_t number) {
  rec->Number = number;
  uint8_t raw[MessageControlRecord::kEncodedLength];
  rec->Encode(raw);
  Status s = file_.Write(append_index_, raw);
  if (s.ok()) s = file_.Flush();
  return s;
}

}  // namespace kesto

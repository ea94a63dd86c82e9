/*
 * Sets one message's received bit in place: the flags from the scan may settle it at once, else
 * the record is read afresh, changed and written back.
 */
#include "msgbase/received_marks.h"

namespace kesto {

Status ReceivedMarks::Mark(int16_t base, int32_t n, uint8_t scanned_flags) {
  if (ReceivedFlagsAfter(scanned_flags) == scanned_flags) return Status::Ok();
  if (!file_.is_open()) {
    Status opened = file_.Open(env_, area_dir_ + "\\MESSAGE.CTL", OpenMode::kReadWrite);
    if (!opened.ok()) return opened;
  }
  if (n - base < 1) return Status::Ok();
  // With base 100, message 101 is record 1; lower numbers have returned above, before the unsigned
  // cast could wrap them.
  const uint64_t index = static_cast<uint64_t>(n - base);
  uint8_t raw[MessageControlRecord::kEncodedLength];
  bool found = false;
  Status st = file_.ReadFresh(index, raw, &found);
  if (!st.ok() || !found) return st;
  MessageControlRecord fresh;
  fresh.Decode(raw);
  const uint8_t flags = ReceivedFlagsAfter(fresh.ReceivedFlags);
  // Another node marked it since the scan read it.
  if (flags == fresh.ReceivedFlags) return Status::Ok();
  fresh.ReceivedFlags = flags;
  fresh.Encode(raw);
  st = file_.Write(index, raw);
  return st.ok() ? file_.Flush() : st;
}

}  // namespace kesto

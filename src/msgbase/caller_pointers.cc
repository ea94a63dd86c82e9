/*
 * Finds, moves and drops one caller's pointer record in an area. FindCallerPointer searches by
 * owner and yields a record index, which StoreCallerPointer and UnjoinCallerArea take as their
 * position. Unjoin compares the owner again before it writes; Store writes wherever index points,
 * so the index must come from a find whose last_read was not -1.
 */
#include "msgbase/caller_pointers.h"

#include "msgbase/area_pointer_record.h"
#include "util/record_file.h"

namespace kesto {

namespace {

std::string PointerFileName(const std::string& area_dir) { return area_dir + "\\USER_MSG.CTL"; }
std::string PointerIndexName(const std::string& area_dir) { return area_dir + "\\USER_MSG.IDX"; }

}  // namespace

Status FindCallerPointer(Env& env, const std::string& area_dir, int32_t host_user_number,
                         CallerPointer* result) {
  *result = CallerPointer();
  RecordFile file(AreaPointerRecord::kEncodedLength);
  bool host_opened = false;
  Status opened =
      file.Open(env, PointerFileName(area_dir), OpenMode::kReadWrite, false, &host_opened);
  // Only a file the host could not open leaves the area out; measuring it is a read.
  if (host_opened && !opened.ok()) return opened;
  if (!opened.ok()) return Status::Ok();
  result->opened = true;
  // A board's pointer files hold every caller: they are searched a buffer at a time, the
  // owner compared where it lies and only the caller's record decoded.
  constexpr size_t kLength = AreaPointerRecord::kEncodedLength;
  // i is the record number at which the current run starts and k the offset inside it: a match at
  // k = 3 in a run starting at 512 is record 515. The first record with the owner wins.
  for (uint64_t i = 0;;) {
    const uint8_t* run = nullptr;
    uint64_t count = 0;
    Status st = file.ReadRun(i, &run, &count);
    if (!st.ok()) return st;
    if (count == 0) break;
    uint64_t k = 0;
    while (k < count && AreaPointerRecord::OwnerOf(run + k * kLength) != host_user_number) ++k;
    if (k < count) {
      AreaPointerRecord rec;
      rec.Decode(run + k * kLength);
      result->index = i + k;
      // A dropped record gives the same -1 as a missing one, although its index is filled in; the
      // opened flag tells neither apart.
      result->last_read = rec.Dropped == 1 ? -1 : rec.LastRead;
      result->access_pending = rec.AccessPending == 1;
      break;
    }
    i += count;
  }
  return file.Close();
}

Status StoreCallerPointer(Env& env, const std::string& area_dir, uint64_t index,
                          int16_t last_read, const std::function<void()>& between) {
  RecordFile file(AreaPointerRecord::kEncodedLength);
  Status st = file.Open(env, PointerFileName(area_dir), OpenMode::kReadWrite);
  if (!st.ok()) return st;
  uint8_t raw[AreaPointerRecord::kEncodedLength];
  bool found = false;
  st = file.ReadFresh(index, raw, &found);
  // An index beyond the end is an error here, where UnjoinCallerArea takes it as nothing to do;
  // writing on would add a record with no owner behind it.
  if (st.ok() && !found) st = Status::Error(kDosReadError);
  if (st.ok()) {
    AreaPointerRecord rec;
    rec.Decode(raw);
    rec.LastRead = last_read;
    if (between) between();
    rec.Encode(raw);
    st = file.Write(index, raw);
  }
  // The file is closed after a failed read or write too, and the earlier failure is the one
  // returned.
  Status closed = file.Close();
  return st.ok() ? closed : st;
}

Status UnjoinCallerArea(Env& env, const std::string& area_dir, uint64_t index, int32_t owner,
                        UnjoinResult* result) {
  *result = UnjoinResult();
  RecordFile pointers(AreaPointerRecord::kEncodedLength);
  RecordFile entries(PointerIndexRecord::kEncodedLength);
  Status st = pointers.Open(env, PointerFileName(area_dir), OpenMode::kReadWrite);
  if (!st.ok()) return st;
  st = entries.Open(env, PointerIndexName(area_dir), OpenMode::kReadWrite);
  if (!st.ok()) return st;

  uint8_t raw[AreaPointerRecord::kEncodedLength];
  bool found = false;
  st = pointers.ReadFresh(index, raw, &found);
  if (!st.ok() || !found) return st;
  AreaPointerRecord rec;
  rec.Decode(raw);
  if (rec.Owner != owner) return Status::Ok();
  rec.Dropped = 1;
  rec.Encode(raw);
  st = pointers.Write(index, raw);
  // The close comes before dropped is set, so a failure that shows only at the close is not
  // reported as a drop. The index entry is touched only after this has succeeded.
  if (st.ok()) st = pointers.Close();
  if (!st.ok()) return st;
  result->dropped = true;

  uint8_t entry_raw[PointerIndexRecord::kEncodedLength];
  for (uint64_t i = 1;; ++i) {
    st = entries.Read(i, entry_raw, &found);
    if (!st.ok()) return st;
    if (!found) break;
    PointerIndexRecord entry;
    entry.Decode(entry_raw);
    // Only the first entry with this HashCode is marked; the search ends there.
    if (entry.HashCode != rec.HashCode) continue;
    entry.Dropped = 1;
    entry.Encode(entry_raw);
    st = entries.Write(i, entry_raw);
    if (st.ok()) st = entries.Close();
    return st;
  }
  // The pointer record stays dropped without an index entry, and the call still succeeds if the
  // close does.
  result->no_index_entry = true;
  return entries.Close();
}

}  // namespace kesto

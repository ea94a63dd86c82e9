#include "msgbase/caller_pointers.h"

#include "msgbase/area_pointer_record.h"
#include "session/door_session.h"
#include "util/record_file.h"

namespace kesto {

namespace {

std::string PointerFileName(const std::string& area_dir) { return area_dir + "\\USER_MSG.CTL"; }

// One read-modify-write of the record at index; change() edits the decoded record.
template <typename Change>
Status RewritePointer(DoorSession& s, const std::string& area_dir, uint32_t index,
                      Change change, const std::function<void()>& between = nullptr) {
  RecordFile file(AreaPointerRecord::kEncodedLength);
  Status st = file.Open(s.env, PointerFileName(area_dir), OpenMode::kReadWrite);
  if (!st.ok()) return st;
  uint8_t raw[AreaPointerRecord::kEncodedLength];
  bool found = false;
  st = file.ReadFresh(index, raw, &found);
  if (st.ok() && !found) st = Status::Error(kDosReadError);
  if (st.ok()) {
    AreaPointerRecord rec;
    rec.Decode(raw);
    change(rec);
    if (between) between();
    rec.Encode(raw);
    st = file.Write(index, raw);
  }
  Status closed = file.Close();
  return st.ok() ? closed : st;
}

}  // namespace

CallerPointer FindCallerPointer(DoorSession& s, const std::string& area_dir,
                                int32_t host_user_number) {
  CallerPointer result;
  RecordFile file(AreaPointerRecord::kEncodedLength);
  bool host_opened = false;
  Status opened =
      file.Open(s.env, PointerFileName(area_dir), OpenMode::kReadWrite, false, &host_opened);
  // Only a file the host could not open leaves the area out; measuring it is a read.
  if (host_opened && !opened.ok()) StrictFailure(opened);
  if (!opened.ok()) return result;
  result.opened = true;
  uint8_t raw[AreaPointerRecord::kEncodedLength];
  for (uint32_t i = 0;; ++i) {
    bool found = false;
    Strict(file.Read(i, raw, &found));
    if (!found) break;
    AreaPointerRecord rec;
    rec.Decode(raw);
    if (rec.Owner != host_user_number) continue;
    result.index = i;
    result.last_read = rec.Dropped == 1 ? -1 : rec.LastRead;
    result.access_pending = rec.AccessPending == 1;
    break;
  }
  Strict(file.Close());
  return result;
}

void StoreCallerPointer(DoorSession& s, const std::string& area_dir, uint32_t index,
                        int16_t last_read, const std::function<void()>& between) {
  Strict(RewritePointer(
      s, area_dir, index, [last_read](AreaPointerRecord& r) { r.LastRead = last_read; },
      between));
}

Status DropCallerArea(DoorSession& s, const std::string& area_dir, uint32_t index) {
  return RewritePointer(s, area_dir, index, [](AreaPointerRecord& r) { r.Dropped = 1; });
}

}  // namespace kesto

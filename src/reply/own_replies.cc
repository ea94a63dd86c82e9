/*
 * Moves a caller's last-read pointers past the replies just imported. AreaEnds has to run before
 * the import and PassOverOwnReplies after it, with the same list, because the saved end numbers
 * show where the new messages start. Both the stored pointer and the session's copy are updated.
 */
#include "reply/own_replies.h"

#include "msgbase/caller_pointers.h"
#include "msgbase/message_control_file.h"
#include "msgbase/message_control_record.h"
#include "session/door_session.h"

namespace kesto {

std::vector<std::pair<int, int32_t>> AreaEnds(DoorSession& s, const std::vector<int>& areas) {
  std::vector<std::pair<int, int32_t>> ends;
  for (int k : areas) {
    bool seen = false;
    for (const auto& e : ends) seen = seen || e.first == k;
    if (seen || k < 1 || k > s.Areas.AreaCount || s.Areas.AreaPointer[k] == -1) continue;
    MessageControlFile control(MessageControlRecord::kEncodedLength);
    // An area that cannot be opened is left out of the list, so its pointer is not touched later.
    if (!control.Open(s.env, s.Areas.Dir[k].str()).ok()) continue;
    ends.emplace_back(k, control.EndNumber());
    IgnoreStatus(control.Close());
  }
  return ends;
}

void PassOverOwnReplies(DoorSession& s, const std::vector<std::pair<int, int32_t>>& before) {
  const std::string_view name = s.Caller.Name.view();
  for (const auto& [k, end_before] : before) {
    const std::string dir = s.Areas.Dir[k].str();
    CallerPointer p;
    // With an end of 101 before the import, the pointer must be at least 100.
    if (!FindCallerPointer(s.env, dir, s.HostUserNumber, &p).ok() || !p.opened ||
        p.last_read == -1 || p.last_read < end_before - 1) {
      continue;
    }
    MessageControlFile control;
    if (!control.Open(s.env, dir).ok()) continue;
    int32_t last = -1;
    // If 101 and 102 are the caller's and 103 is not, last becomes 102, and later replies stay
    // new.
    for (int32_t n = end_before; n < control.EndNumber(); ++n) {
      MessageControlRecord rec;
      bool found = false;
      if (!control.ReadControl(n, &rec, &found).ok() || !found) break;
      if (ControlFieldText(rec.From, 30) != name) break;
      last = n;
    }
    IgnoreStatus(control.Close());
    if (last < 0) continue;
    // The pointer moves only forward. Looking is guarded (a failure leaves the replies new,
    // nothing worse); the write is strict, as every write of a pointer is.
    Strict(StoreCallerPointer(s.env, dir, p.index, static_cast<int16_t>(last)));
    // The session's pointer may differ from the stored one, so it gets its own check.
    if (s.Areas.AreaPointer[k] >= end_before - 1) {
      s.Areas.AreaPointer[k] = static_cast<int16_t>(last);
    }
  }
}

}  // namespace kesto

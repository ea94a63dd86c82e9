// The caller's last-read pointers in an area's USER_MSG.CTL and USER_MSG.IDX (record layouts
// in area_pointer_record.h). The files are opened for each operation and closed at its end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/env.h"
#include "platform/status.h"

namespace kesto {

struct CallerPointer {
  bool opened = false;       // false: the pointer file could not be opened
  uint64_t index = 0;        // the caller's record; of no use when last_read is -1
  int16_t last_read = -1;    // -1: no record, or a dropped one
  bool access_pending = false;
};

// Finds the record of host_user_number. A file the host cannot open is a result (opened
// false); a failure to measure or read it once the host opened it is the returned failure.
Status FindCallerPointer(Env& env, const std::string& area_dir, int32_t host_user_number,
                         CallerPointer* result);
// Read-modify-write of LastRead at index. between runs after the record was read and before
// it is written back (the download shows its progress mark there).
Status StoreCallerPointer(Env& env, const std::string& area_dir, uint64_t index,
                          int16_t last_read, const std::function<void()>& between = nullptr);

struct UnjoinResult {
  bool dropped = false;       // the caller's record is now marked dropped
  bool no_index_entry = false;  // USER_MSG.IDX holds no entry with its HashCode
};
// Marks record index of USER_MSG.CTL dropped when it belongs to owner, then the USER_MSG.IDX
// entry with its HashCode. A record that is not the owner's, or lies beyond the end, changes
// nothing. *result tells how far it got, also when a later step failed.
Status UnjoinCallerArea(Env& env, const std::string& area_dir, uint64_t index, int32_t owner,
                        UnjoinResult* result);

}  // namespace kesto

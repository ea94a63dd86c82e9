// The caller's last-read pointers in an area's USER_MSG.CTL (record layout in
// area_pointer_record.h). The file is opened for each operation and closed at its end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/status.h"

namespace kesto {

class DoorSession;

struct CallerPointer {
  bool opened = false;       // false: the pointer file could not be opened
  uint32_t index = 0;        // the caller's record; of no use when last_read is -1
  int16_t last_read = -1;    // -1: no record, or a dropped one
  bool access_pending = false;
};

// Reads are strict once the file is open.
CallerPointer FindCallerPointer(DoorSession& s, const std::string& area_dir,
                                int32_t host_user_number);
// Read-modify-write of LastRead at index; strict. between runs after the record was read and
// before it is written back (the download shows its progress mark there).
void StoreCallerPointer(DoorSession& s, const std::string& area_dir, uint32_t index,
                        int16_t last_read, const std::function<void()>& between = nullptr);
// Read-modify-write setting Dropped at index; returns the failure instead of ending the run.
Status DropCallerArea(DoorSession& s, const std::string& area_dir, uint32_t index);

}  // namespace kesto

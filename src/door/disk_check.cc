#include "door/disk_check.h"

#include <climits>
#include <cstdint>

#include "session/door_session.h"

namespace kesto {

void CheckDiskSpace(DoorSession& s) {
  int64_t free_bytes = s.env.FreeBytes();
  // Today's disks hold more than 2^31 K; such a drive has room, whatever the sign of 32 bits.
  int64_t free_k = free_bytes / 1024;
  if (free_k > INT32_MAX) free_k = INT32_MAX;
  if (static_cast<int32_t>(free_k) < s.Door.MinFreeK) {
    s.SysopNote = "too little disk space: " + Decimal(free_k) + "K free, KESTO.CNF asks for " +
                  Decimal(s.Door.MinFreeK) + "K";
    s.WriteLine();
    s.WriteLine(s.AnsiReset.str() + "\aDisk space is currently too low to run this door.");
    s.WriteLine();
    EndRun();
  }
}

}  // namespace kesto

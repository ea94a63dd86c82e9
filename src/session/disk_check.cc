#include "session/disk_check.h"

#include <climits>
#include <cstdint>

#include "session/door_session.h"

namespace kesto {
namespace {

// The current drive's free space in K, as the door compares it with KESTO.CNF's minimum.
int64_t FreeK(DoorSession& s) {
  int64_t free_bytes = s.env.FreeBytes();
  // Today's disks hold more than 2^31 K; such a drive has room, whatever the sign of 32 bits.
  int64_t free_k = free_bytes / 1024;
  if (free_k > INT32_MAX) free_k = INT32_MAX;
  return free_k;
}

bool Enough(int64_t free_k, const DoorSession& s) {
  return static_cast<int32_t>(free_k) >= s.Door.MinFreeK;
}

void TellLowSpace(DoorSession& s) {
  s.WriteLine();
  s.WriteLine(s.AnsiReset.str() + "\aDisk space is currently too low to run this door.");
  s.WriteLine();
}

}  // namespace

bool EnoughDiskSpace(DoorSession& s) {
  if (Enough(FreeK(s), s)) return true;
  TellLowSpace(s);
  return false;
}

void CheckDiskSpace(DoorSession& s) {
  const int64_t free_k = FreeK(s);
  if (Enough(free_k, s)) return;
  s.SysopNote = "too little disk space: " + Decimal(free_k) + "K free, KESTO.CNF asks for " +
                Decimal(s.Door.MinFreeK) + "K";
  TellLowSpace(s);
  EndRun();
}

}  // namespace kesto

#include "platform/process_stats.h"

#include <sys/resource.h>

namespace kesto {

int64_t PeakResidentKilobytes() {
  struct rusage usage {};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<int64_t>(usage.ru_maxrss);  // kilobytes on Linux
}

}  // namespace kesto

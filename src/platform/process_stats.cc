/*
 * Both figures come from a fresh getrusage query about this process alone; child processes are not
 * counted.
 */
#include "platform/process_stats.h"

#include <sys/resource.h>

namespace kesto {

int64_t PeakResidentKilobytes() {
  struct rusage usage {};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<int64_t>(usage.ru_maxrss);  // kilobytes on Linux
}

void ProcessorSeconds(double* user, double* system) {
  *user = 0;
  *system = 0;
  struct rusage usage {};
  // On failure the zeros stored above stand, so the caller still gets defined values.
  if (getrusage(RUSAGE_SELF, &usage) != 0) return;
  *user = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
  *system = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
}

}  // namespace kesto

/*
 * Looks the service's group up by name, with a larger buffer each time the system reports that the
 * entry does not fit.
 */
#include "kesto_answer/service_group.h"

#include <grp.h>

#include <cerrno>
#include <vector>

namespace kesto {

gid_t ServiceGroupId() {
  std::vector<char> buf(4096);
  for (;;) {
    group g{};
    group* found = nullptr;
    const int r = getgrnam_r(kServiceGroup, &g, buf.data(), buf.size(), &found);
    // The buffer doubles from 4096 bytes to 1 MiB at most.
    if (r == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (r == EINTR) continue;
    return found != nullptr ? found->gr_gid : static_cast<gid_t>(-1);
  }
}

}  // namespace kesto

/*
 * Resolves a directory name against the session's area table, trying whole directories first and
 * cut forms second.
 */
#include "reply/caller_area.h"

#include "packet/packet_format.h"
#include "session/door_session.h"

namespace kesto {

int CallerAreaFor(DoorSession& s, std::string_view dir) {
  const AreaTable& t = s.Areas;
  for (int k = 1; k <= t.AreaCount; ++k) {
    if (t.Dir[k].view() == dir) return k;
  }
  int match = 0;
  for (int k = 1; k <= t.AreaCount; ++k) {
    if (RevealPath(t.Record[k].AreaDir.view()) != dir) continue;
    // Areas sharing one directory are no conflict; the lowest index stands.
    if (match != 0 && t.Dir[match].view() != t.Dir[k].view()) return 0;
    if (match == 0) match = k;
  }
  return match;
}

}  // namespace kesto

#include "reply/caller_area.h"

#include "packet/packet_file.h"
#include "packet/packet_format.h"
#include "session/door_session.h"

namespace kesto {

bool IsCallerAreaDir(DoorSession& s, std::string_view dir) {
  for (uint16_t k = 1; k <= s.Areas.AreaCount; ++k) {
    if (RevealPath(ReadAreaRecord(s, k).AreaDir.view()) == dir) return true;
  }
  return false;
}

}  // namespace kesto

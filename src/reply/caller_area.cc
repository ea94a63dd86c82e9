#include "reply/caller_area.h"

#include "packet/packet_file.h"
#include "packet/packet_format.h"
#include "session/door_session.h"

namespace kesto {

bool IsCallerAreaDir(DoorSession& s, std::string_view dir) {
  // Bagging closes the packet when it is done with it; an upload after a download reads the
  // area records from the file again and leaves it as it found it.
  const bool was_open = s.PacketFile.is_open();
  if (!was_open) OpenPacket(s);
  bool found = false;
  for (uint16_t k = 1; k <= s.Areas.AreaCount && !found; ++k) {
    found = RevealPath(ReadAreaRecord(s, k).AreaDir.view()) == dir;
  }
  if (!was_open) ClosePacket(s);
  return found;
}

}  // namespace kesto

// A QWK caller's own replies are not new mail to the caller: after the import, an area's
// pointer that stood at the area's end before it moves past the replies the caller just
// posted there, as long as nothing from anyone else came in between. A caller who had not
// read to the end keeps the pointer where it was, so nothing unread is skipped.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace kesto {

class DoorSession;

// Each area's end (one past its last message number) before the import.
std::vector<std::pair<int, int32_t>> AreaEnds(DoorSession& s, const std::vector<int>& areas);
void PassOverOwnReplies(DoorSession& s, const std::vector<std::pair<int, int32_t>>& before);

}  // namespace kesto

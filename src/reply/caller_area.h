// Which directories a reply packet may name: only those of the areas offered to the caller.
#pragma once

#include <string_view>

namespace kesto {

class DoorSession;

// True when dir equals the plain form of the AreaDir of one of the packet's area records
// 1..AreaCount (byte for byte).
bool IsCallerAreaDir(DoorSession& s, std::string_view dir);

}  // namespace kesto

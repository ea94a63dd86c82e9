// Which directories a reply packet may name: only those of the areas offered to the caller.
#pragma once

#include <string_view>

namespace kesto {

class DoorSession;

// The area (1..AreaCount) a reply or directive names by dir, or 0 when it names none of the
// caller's areas. Decided from the area table, never from the packet file. dir names area k
// when it is k's whole directory, or the plain form of the packet's cut field of k and no
// area with another directory shares that cut form (a reader sends back what the packet
// holds; a cut form two directories share would be a guess).
int CallerAreaFor(DoorSession& s, std::string_view dir);

}  // namespace kesto

// A QWK reader's replies made into a reply packet of the door's own form, so that each one is
// posted through the same import as the door's own replies (its markers, lock, bounds, area
// checks and duplicate test). ID.MSG is read as a stream: conference k is area k of the
// area table, in memory; a reply to a conference that is no area of the caller's comes out
// as a reply to no area, which the import refuses. TODOOR.EXT's "DROP k" and "AREA k D",
// and a reader's message to KESTO with the subject DROP, become UNJOIN directives; any other
// message to KESTO an unknown directive. The bag ID is a hash of the records written, so
// the same replies carried back twice are refused as a duplicate.
#pragma once

#include <string>
#include <vector>

namespace kesto {

class DoorSession;

// Writes bag (anew) from msg and, when the caller's archive held one, todoor; *areas gets
// the areas replied to. False with *problem set when msg is missing (empty *problem) or
// damaged; nothing is written then.
bool WriteQwkReplies(DoorSession& s, const std::string& msg, const std::string& todoor,
                     const std::string& bag, std::vector<int>* areas, std::string* problem);

}  // namespace kesto

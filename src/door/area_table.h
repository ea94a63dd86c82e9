// The caller's message area table, built once at start-up from GTMDIR.BBS.
#pragma once

namespace kesto {

class DoorSession;

// Reads GTMDIR.BBS from the session's text slot (open at its beginning) and appends one area
// record per kept area to the packet file (positioned after the header).
void BuildAreaTable(DoorSession& s);

}  // namespace kesto

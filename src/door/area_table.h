// The caller's message area table, built once at start-up from GTMDIR.BBS.
#pragma once

#include <string>
#include <string_view>

namespace kesto {

class DoorSession;

// One line of GTMDIR.BBS as the caller's level sees it.
struct AreaListLine {
  enum Kind {
    kNotOffered,  // blank, not an area, or above the caller's level
    kMalformed,   // offered, but without tag, directory or description
    kArea,
  } kind = kNotOffered;
  char tag = 0;
  // The directory as written, without a trailing "\": the form the packet carries and the
  // replies name the area by.
  std::string dir;
  std::string description;
};

// An area line is an optional "*" or "=", the level letter, then text whose area tag stands
// two places before the first colon, the directory after the tag up to a blank, and the
// description after the blanks that follow.
AreaListLine ParseAreaListLine(std::string_view line, char caller_level);

// Reads GTMDIR.BBS from the session's text slot (open at its beginning) and appends one area
// record per kept area to the packet file (positioned after the header).
void BuildAreaTable(DoorSession& s);

}  // namespace kesto

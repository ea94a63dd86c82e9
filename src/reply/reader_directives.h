// Reader directives inside a reply packet (UNJOIN).
#pragma once

#include <string_view>

namespace kesto {

class DoorSession;

// first_line: the record's first line, already revealed. Reads the rest of the record from
// the session's ReplySlot, through its end line.
void RunDirective(DoorSession& s, std::string_view first_line);

}  // namespace kesto

// The drop file GTUSER.BBS: its first line describes the caller.
#pragma once

#include <string>
#include <string_view>

#include "session/board_settings.h"

namespace kesto {

class DoorSession;

struct DropLine {
  CallerInfo caller;
  bool ansi = false;  // the line does not say NOANSI
};

// Reads the fields of the drop line. The fields are separated by single blanks; a field
// written with a leading blank (an hour padded with a blank) is skipped whole.
DropLine ParseDropLine(std::string_view line);

// Takes the next field off the front of *rest: the text before the first blank, which is
// removed together with that blank. Without a blank the field is empty and *rest stays.
std::string NextWord(std::string* rest);

// Start-up's step: reads the line, sets the caller and the colours, greets the caller.
void ReadDropFile(DoorSession& s);

}  // namespace kesto

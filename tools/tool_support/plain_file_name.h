// Names that a caller's archive or upload may give a file in the work directory.
#pragma once

#include <string_view>

namespace kesto {

// True for a name that stays in the current directory whatever the host or DOS makes of it:
// not empty, no "/" or "\", no drive colon, no control byte, not made of dots only ("." and
// ".." included), at most 255 bytes.
bool IsPlainFileName(std::string_view name);

}  // namespace kesto

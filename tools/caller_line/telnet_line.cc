#include "caller_line/telnet_line.h"

namespace kesto {

// Not built yet: callers report telnet as unavailable.
std::unique_ptr<CallerLine> MakeTelnetLine(int, int) { return nullptr; }

}  // namespace kesto

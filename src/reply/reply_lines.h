// The lines of the caller's reply packet, read from the session's reply slot.
#pragma once

#include <string>

namespace kesto {

class DoorSession;

// The next line; a failed read is strict.
std::string ReadReplyLine(DoorSession& s);
// Drops the rest of a record: lines through its end line, or to the end of the file.
void SkipReplyRecord(DoorSession& s);

// The rule the import draws between its reports.
std::string ReplyRule();

}  // namespace kesto

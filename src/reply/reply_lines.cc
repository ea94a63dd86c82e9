/*
 * Reads from the session's one reply slot, so each call moves the position where the next read or
 * skip starts.
 */
#include "reply/reply_lines.h"

#include "reply/reply_record.h"
#include "session/door_session.h"

namespace kesto {

std::string ReadReplyLine(DoorSession& s) {
  std::string line;
  Strict(s.ReplySlot.ReadLine(&line));
  return line;
}

void SkipReplyRecord(DoorSession& s) {
  while (!s.ReplySlot.AtEnd()) {
    if (ReadReplyLine(s) == kReplyEndLine) return;
  }
}

std::string ReplyRule() { return std::string(58, '\xC4'); }

}  // namespace kesto

// Bagging: gathering the caller's new messages into the packet.
#pragma once

#include <cstdint>

namespace kesto {

class DoorSession;
struct MessageControlRecord;
struct MessageRecord;

// The whole bagging run; goes on into SendPacket when it bagged messages. max_records: the
// most records the packet may hold (their numbers are 16-bit); smaller only in tests.
void BagMessages(DoorSession& s, uint64_t max_records);
void BagMessages(DoorSession& s);

// The last line of a message cut because it is larger than a whole packet.
inline constexpr const char* kCutMessageNote =
    "*** KESTO: the rest of this message does not fit into a packet ***";

// Whether the control record may go to the caller: not killed, and when private, from or to
// the caller or the caller is a sysop. Fills m's From and To (30 characters) either way.
bool MessageEligible(DoorSession& s, const MessageControlRecord& rec, MessageRecord* m);

}  // namespace kesto

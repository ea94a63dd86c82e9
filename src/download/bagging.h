// Bagging: gathering the caller's new messages into the packet.
#pragma once

#include <cstdint>

namespace kesto {

class DoorSession;
struct MessageControlRecord;
struct MessageRecord;

// The whole bagging run; goes on into SendPacket when it bagged messages.
void BagMessages(DoorSession& s);

// Whether the control record may go to the caller: not killed, and when private, from or to
// the caller or the caller is a sysop. Fills m's From and To (30 characters) either way.
bool MessageEligible(DoorSession& s, const MessageControlRecord& rec, MessageRecord* m);

}  // namespace kesto

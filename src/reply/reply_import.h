// Importing the caller's reply packet PacketName.BAG.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

// What one upload may add to the board, generous for what a reader writes: one reply's
// stored text (the classic 64K of a message), and one bag's replies and their text in all.
// A reply past its room is cut at the last whole line that fits; replies past the bag's
// limits are not posted.
constexpr uint64_t kMaxReplyTextBytes = 64 * 1024;
constexpr int kMaxRepliesPerBag = 1000;
constexpr uint64_t kMaxBagTextBytes = 4 * 1024 * 1024;

class DoorSession;

// Reads the session's ReplySlot (open at its beginning).
void ImportReplies(DoorSession& s);
std::string ProperName(std::string_view text);

}  // namespace kesto

// Importing the caller's reply packet PacketName.BAG.
#pragma once

#include <string>
#include <string_view>

namespace kesto {

class DoorSession;

// Reads the session's ReplySlot (open at its beginning).
void ImportReplies(DoorSession& s);
std::string ProperName(std::string_view text);

}  // namespace kesto

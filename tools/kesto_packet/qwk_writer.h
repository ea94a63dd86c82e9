// A mail packet carried to QWK for the offline readers callers use: CONTROL.DAT, MESSAGES.DAT,
// one NNN.NDX per conference with messages, PERSONAL.NDX, DOOR.ID and the QWKE TOREADER.EXT.
// Conference k is area k of the packet; names, subjects and texts keep their code page 437
// bytes, and a name or subject longer than the header's 25 characters is carried whole in a
// QWKE line ("To: ", "From: ", "Subject: ") at the top of the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kesto_packet/archive.h"
#include "kesto_packet/packet_view.h"

namespace kesto {

// The door's name in DOOR.ID, and the addressee of a plain QWK reader's control messages.
constexpr std::string_view kQwkControlName = "KESTO";

// Empty when id can stand as a BBS ID (1 to 8 letters or digits, the reply packet's file
// name); otherwise why not.
std::string QwkBbsIdProblem(std::string_view id);

// The BBS ID a packet file's name gives: its base name in upper case, letters and digits,
// at most 8.
std::string QwkBbsIdOf(const std::string& packet_path);

// The members of the QWK packet, in the order they go into the archive.
std::vector<ZipMember> QwkMembers(const PacketView& p, const std::string& bbs_id);

// The text a message carries in MESSAGES.DAT (QWKE lines, then the packet's lines), each line
// ended by E3h, before padding.
std::string QwkText(const PacketMessage& m, PacketStyle style);

}  // namespace kesto

// A mail packet carried to QWK for the offline readers callers use: CONTROL.DAT, MESSAGES.DAT,
// one NNN.NDX per conference with messages, PERSONAL.NDX, DOOR.ID and the QWKE TOREADER.EXT.
// Conference k is area k of the packet; names, subjects and texts keep their code page 437
// bytes, and a text begins with the QWKE lines carrying the fields whole where it needs them
// (qwk/qwk_text.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kesto_packet/archive.h"
#include "kesto_packet/packet_view.h"
#include "qwk/qwk_control.h"
#include "qwk/qwk_fields.h"

namespace kesto {

// The BBS ID a packet file's name gives: its base name in upper case, letters and digits,
// at most 8.
std::string QwkBbsIdOf(const std::string& packet_path);

// The members of the QWK packet, in the order they go into the archive.
// sysop: the name CONTROL.DAT gives the board's sysop.
std::vector<ZipMember> QwkMembers(const PacketView& p, const std::string& bbs_id,
                                  const std::string& sysop);

// The text a message carries in MESSAGES.DAT (QWKE lines where needed, then the packet's
// lines), each line ended by E3h, before padding.
std::string QwkText(const PacketMessage& m, PacketStyle style);

}  // namespace kesto

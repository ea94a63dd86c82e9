// A QWK reply packet turned into the door's reply packet: each reply becomes a reply record
// for the area its conference names in the mail packet it answers, a QWKE "DROP n" (or
// MultiMail's "AREA n D") in TODOOR.EXT, or a plain reader's control message "DROP" to
// KESTO, becomes an UNJOIN directive for area n. Whatever the door's import would refuse is
// left out with its reason.
#pragma once

#include <string>
#include <vector>

#include "kesto_packet/packet_view.h"
#include "kesto_packet/rep_reader.h"

namespace kesto {

struct RepTranslation {
  std::string records;  // reply and directive records, in the order of the reply packet
  int replies = 0;
  int directives = 0;
  std::vector<std::string> left_out;  // one line each: what, and why
};

RepTranslation TranslateRep(const RepPacket& rep, const PacketView& packet);

// The bag identification for records when none is given: drawn from the records themselves,
// so the same replies carried back twice are the same bag, which the door's duplicate test
// refuses the second time. "QW" and 10 hex digits, within the 13 the door keeps.
std::string RepBagId(const std::string& records);

}  // namespace kesto

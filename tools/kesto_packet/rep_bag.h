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

}  // namespace kesto

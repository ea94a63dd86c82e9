// A QWK reply packet turned into the door's reply packet: each reply becomes a reply record
// for the area its conference names in the mail packet it answers, a QWKE "DROP n" (or
// MultiMail's "AREA n D") in TODOOR.EXT, or a plain reader's control message "DROP" to
// KESTO, becomes an UNJOIN directive for area n. Whatever the door's import would refuse is
// left out with its reason.
#pragma once

#include <functional>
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

// The same one reply at a time, in fixed memory: each record goes to sink as it is made
// (out->records stays empty), the counts and what is left out into *out.
class RepTranslator {
 public:
  RepTranslator(const PacketView& packet, RepTranslation* out,
                std::function<void(const std::string&)> sink);
  // Reply index (from 1) of the reply packet.
  void Message(size_t index, const RepMessage& m);
  // One line of TODOOR.EXT, after the replies.
  void TodoorLine(const std::string& line);

 private:
  void Reply(size_t index, const RepMessage& m);
  void Drop(const std::string& what, int n);
  void LeaveOut(const std::string& what, const std::string& why);
  bool Add(const std::string& what, const std::string& record);

  const PacketView& p_;
  RepTranslation* out_;
  std::function<void(const std::string&)> sink_;
};

// The bag identification for records when none is given: drawn from the records themselves,
// so the same replies carried back twice are the same bag, which the door's duplicate test
// refuses the second time. "QW" and 10 hex digits, within the 13 the door keeps.
std::string RepBagId(const std::string& records);

}  // namespace kesto

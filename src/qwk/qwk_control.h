// The text members of a QWK packet beside MESSAGES.DAT: CONTROL.DAT (the board, its sysop,
// the caller and the conferences), DOOR.ID (the door, and how a plain reader asks it to drop
// a conference) and the QWKE TOREADER.EXT (which conferences the caller takes). Lines end
// with CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// The door's name in DOOR.ID, and the addressee of a plain QWK reader's control messages.
constexpr std::string_view kQwkControlName = "KESTO";

struct QwkConference {
  int number = 0;
  std::string name;
  bool taken = false;  // the caller takes part: subscribed in TOREADER.EXT
};

struct QwkControl {
  std::string board;
  std::string sysop;
  std::string bbs_id;
  std::string date_line;  // QwkControlDate
  std::string caller;
  uint64_t messages = 0;
  std::vector<QwkConference> conferences;
};

std::string QwkControlDat(const QwkControl& c);
std::string QwkDoorId(std::string_view version);
std::string QwkToReader(const std::vector<QwkConference>& conferences);

}  // namespace kesto

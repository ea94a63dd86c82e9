// Which packets the caller takes: the door's own, or QWK on a board whose KESTO.CNF names a
// QWK ID and for a caller who chose them ([H] of the configuration menu).
#pragma once

#include <string>
#include <vector>

#include "session/door_session.h"

namespace kesto {

inline bool QwkOffered(const DoorSession& s) { return !s.Door.QwkId.empty(); }
inline bool QwkChosen(const DoorSession& s) {
  return QwkOffered(s) && s.DoorUser.QwkPackets == 1;
}
// The QWK packet's name, ID.QWK, and the reply packet's, ID.REP, and its messages, ID.MSG.
inline std::string QwkFileName(const DoorSession& s, const char* extension) {
  return s.Door.QwkId.str() + extension;
}

// The files a QWK download or upload leaves in the work directory, for shutdown to remove.
inline std::vector<std::string> QwkWorkFiles(const DoorSession& s) {
  std::vector<std::string> names = {"CONTROL.DAT", "MESSAGES.DAT", "DOOR.ID", "TOREADER.EXT",
                                    "PERSONAL.NDX", "TODOOR.EXT", QwkFileName(s, ".QWK"),
                                    QwkFileName(s, ".REP"), QwkFileName(s, ".MSG")};
  for (int k = 1; k <= s.Areas.AreaCount; ++k) {
    std::string n = std::to_string(k);
    names.push_back(std::string(n.size() < 3 ? 3 - n.size() : 0, '0') + n + ".NDX");
  }
  return names;
}

}  // namespace kesto

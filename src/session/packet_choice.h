// Which packets the caller takes: the door's own, or QWK on a board whose KESTO.CNF names a
// QWK ID and for a caller who chose them ([H] of the configuration menu).
#pragma once

#include <string>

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

}  // namespace kesto

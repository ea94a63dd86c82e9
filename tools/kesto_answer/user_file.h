// The board's USER.CTL, read for kesto-answer and kesto-callers: who may call, with the
// record's own spelling of the name, level and user number.
#pragma once

#include <string>

#include "session/host_user_record.h"

namespace kesto {

enum class UserLookup { kFound, kNotFound, kAmbiguous, kUnreadable };

// Looks name up in the USER.CTL at path: an exact match wins, else the one record whose name
// equals it ignoring ASCII letter case (two such records: kAmbiguous). *record and *spelling
// (the record's name) are set when found.
UserLookup FindBoardUser(const std::string& path, const std::string& name, HostUserRecord* record,
                         std::string* spelling);

}  // namespace kesto

// The board's record files as bytes, each record through its codec. Tests lay out these
// files only through here, on disk (MiniBoard) or in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/area_pointer_record.h"
#include "msgbase/message_control_record.h"
#include "session/door_user_record.h"
#include "session/host_user_record.h"

namespace kesto {

// USER.CTL.
std::string HostUserFileBytes(const std::vector<HostUserRecord>& users);

// MESSAGE.CTL: record 0 (the base) first, then one record a message.
std::string EncodeControl(const MessageControlRecord& r);
std::string ControlFileBytes(const std::vector<MessageControlRecord>& records);
// Record index of a MESSAGE.CTL image.
MessageControlRecord DecodeControl(const std::string& bytes, size_t index);

// USER_MSG.CTL and USER_MSG.IDX.
std::string PointerFileBytes(const std::vector<AreaPointerRecord>& records);
std::string IndexFileBytes(const std::vector<PointerIndexRecord>& records);
// USER_MSG.CTL records whose bytes run seed, seed + 1, ... through the file, so that any
// stray change shows.
std::vector<AreaPointerRecord> PatternPointers(int count, uint8_t seed);

// KESTO.CTL: the prime record ("RECORD PRIME", marker 1Ah) followed by the given callers.
std::string EncodeDoorUser(const DoorUserRecord& r);
std::string DoorUserFileBytes(const std::vector<DoorUserRecord>& callers);

}  // namespace kesto

// What the in-memory fuzzers share: an input cut into sections, and the checks every run of
// the door must pass on the board it leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/area_pointer_record.h"
#include "msgbase/message_control_record.h"
#include "packet/packet_format.h"
#include "session/door_user_record.h"
#include "session/host_user_record.h"
#include "support/memory_env.h"

namespace kesto::fuzz {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// Sections are separated by this mark, rare in the board's files; a missing section stands
// for a file the board does not have.
inline constexpr std::string_view kSectionMark{"\0KS\0", 4};

// A plain scan: the library's search would go through the fuzzer's memcmp hook at every byte.
inline std::vector<std::string> Sections(const uint8_t* data, size_t size) {
  const char* in = reinterpret_cast<const char*>(data);
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t i = 0; i + kSectionMark.size() <= size; ++i) {
    if (in[i] == kSectionMark[0] && in[i + 1] == kSectionMark[1] &&
        in[i + 2] == kSectionMark[2] && in[i + 3] == kSectionMark[3]) {
      out.emplace_back(in + from, i - from);
      i += kSectionMark.size() - 1;
      from = i + 1;
    }
  }
  out.emplace_back(in + from, size - from);
  return out;
}

inline bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The record length of a file the door keeps as records, 0 for any other file.
inline size_t RecordLength(std::string_view upper_path) {
  if (EndsWith(upper_path, "MESSAGE.CTL")) return MessageControlRecord::kEncodedLength;
  if (EndsWith(upper_path, "USER_MSG.CTL")) return AreaPointerRecord::kEncodedLength;
  if (EndsWith(upper_path, "USER_MSG.IDX")) return PointerIndexRecord::kEncodedLength;
  if (EndsWith(upper_path, "KESTO.CTL")) return DoorUserRecord::kEncodedLength;
  if (EndsWith(upper_path, "\\USER.CTL") || upper_path == "USER.CTL") {
    return HostUserRecord::kEncodedLength;
  }
  if (EndsWith(upper_path, ".MSG")) return kPacketRecordLength;  // the packet
  return 0;
}

// Which record files are whole before the run.
inline std::map<std::string, bool> WholeRecordFiles(const MemoryEnv& env) {
  std::map<std::string, bool> whole;
  for (const std::string& p : env.Paths()) {
    if (size_t n = RecordLength(p)) whole[p] = env.Get(p).size() % n == 0;
  }
  return whole;
}

// After the run: a record file that was whole (or that the run made) is still whole, and no
// read of any file was asked for beyond record (or byte) 2^31, where only a negative position
// taken as unsigned can lead.
inline void CheckBoard(const MemoryEnv& env, const std::map<std::string, bool>& before) {
  for (const std::string& p : env.Paths()) {
    size_t n = RecordLength(p);
    Check(env.FurthestRead(p) / (n == 0 ? 1 : n) < (uint64_t{1} << 31));
    if (n == 0) continue;
    auto it = before.find(p);
    if (it == before.end() || it->second) Check(env.Get(p).size() % n == 0);
  }
}

}  // namespace kesto::fuzz

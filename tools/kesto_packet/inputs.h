// Loading what the sub-commands are given: a packet (.MSG, or zipped as .RDR), a reply
// packet (.BAG, or zipped as .PCK), and the door user file KESTO.CTL.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesto_packet/archive.h"
#include "kesto_packet/packet_view.h"

namespace kesto {

// The most a packet can hold (65535 records) and the most the door's pkunzip expands.
constexpr uint64_t kMaxPacketBytes = 65535ull * 128;
constexpr uint64_t kMaxBagBytes = 32ull * 1024 * 1024;

bool ReadHostFile(const std::string& path, std::string* bytes, std::string* error);

// A packet from its file's bytes: a ZIP archive's only .MSG member, or the bytes themselves.
// *member is the member's name (empty for a plain packet).
bool LoadPacket(const std::string& path, std::string_view bytes, PacketView* out,
                std::string* member, std::string* error);

// The reply packet a .PCK carries, as the door would take it: the member named after the
// archive (SAMPLE.PCK holds SAMPLE.BAG), in any letter case.
struct ReplyArchive {
  std::string bag;                    // the bag's bytes
  std::string bag_member;             // its name in the archive
  std::vector<std::string> warnings;  // everything else the archive holds, and refusals
};
bool LoadReplyArchive(const std::string& path, std::string_view bytes, ReplyArchive* out,
                      std::string* error);

// The identification the door holds for caller in KESTO.CTL (the name compared as the door
// compares it, cut to the record's 30 characters); nullopt when no record carries the name.
bool StoredBagId(std::string_view ctl_bytes, std::string_view caller,
                 std::optional<std::string>* id, std::string* error);

// name's base (directory kept, extension dropped) with extension put on, in the letter case
// of the name's own extension.
std::string WithExtension(const std::string& name, std::string_view upper_extension);

}  // namespace kesto

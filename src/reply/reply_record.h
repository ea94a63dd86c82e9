// How the lines of a reply packet are taken: the pure decisions of the import, shared with
// the tools that write and check reply packets so both read a bag the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/dos_number.h"

namespace kesto {

// The optional first line "BAG ID: <id>" (any one separator after the colon).
constexpr std::string_view kBagIdPrefix = "BAG ID:";
// The line of the single byte FFh that ends a reply or a directive record.
constexpr std::string_view kReplyEndLine = "\xFF";
constexpr std::string_view kUnjoinPrefix = "\x01UNJOIN: ";
constexpr std::string_view kNetNodePrefix = "NET/NODE: ";
constexpr std::string_view kReplyAreaPrefix = "AREA: ";

inline bool IsBagIdLine(std::string_view first_line) {
  return first_line.starts_with(kBagIdPrefix);
}

// The identification the duplicate test compares and stores: the first line without its
// first 8 characters, whether or not it is an identification line.
inline std::string BagIdOf(std::string_view first_line) {
  return first_line.size() > 8 ? std::string(first_line.substr(8)) : std::string();
}

// What the door user record keeps of an identification (its first 13 characters), and so what
// the duplicate test compares: a longer identification is the same bag when that matches.
constexpr size_t kKeptBagIdLength = 13;
inline std::string KeptBagId(std::string_view id) {
  return std::string(id.substr(0, kKeptBagIdLength));
}

enum class ReplyRecordKind { kDirective, kEmpty, kReply };

// revealed: the record's first line after RevealPath.
inline ReplyRecordKind RecordKindOf(std::string_view revealed) {
  if (!revealed.empty() && revealed[0] == '\x01') return ReplyRecordKind::kDirective;
  if (revealed.empty() || revealed[0] == '\0') return ReplyRecordKind::kEmpty;
  return ReplyRecordKind::kReply;
}

// The exact test: the byte 01h, "UNJOIN: " in upper case with one blank.
inline bool IsUnjoinLine(std::string_view revealed) { return revealed.starts_with(kUnjoinPrefix); }

struct NetNode {
  int16_t net = 0;
  int16_t node = 0;
};

// Line 5 of a reply: "NET/NODE: " (exact case), the net in columns 11 to 13 and the node in
// columns 15 to 17; any other line is local mail (0 and 0).
inline NetNode NetNodeOf(std::string_view line) {
  NetNode n;
  if (!line.starts_with(kNetNodePrefix)) return n;
  n.net = DosNumber16(line.substr(10, 3));
  n.node = DosNumber16(line.size() > 14 ? line.substr(14, 3) : std::string_view());
  return n;
}

// Line 7 of a reply: 1 private, 2 no-kill, 0 public.
inline uint8_t MessageKindOf(std::string_view line) {
  return line == "PRIVATE" ? 1 : line == "NO KILL" ? 2 : 0;
}

}  // namespace kesto

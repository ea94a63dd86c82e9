// Writing reply packets: one reply or UNJOIN directive record at a time, appended to the .BAG
// in the form the door's import reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/packet_format.h"
#include "reply/reply_record.h"

namespace kesto {

struct ReplyDraft {
  std::string to = "ALL";
  std::string subject;
  int16_t reference = 0;
  uint8_t kind = 0;  // 0 public, 1 private, 2 no-kill
  NetNode net;       // 0/0: local mail
  std::vector<std::string> text;
};

// Empty when line can stand as one line of a reply packet; otherwise why not (a line end or
// Ctrl-Z inside it, more than the door reads of a line, or the record's end line itself).
std::string BagLineProblem(std::string_view line);

// The record's lines, each followed by CR LF, through its end line. The area's directory is
// written as the packet stores it (plain or concealed); a directive for a concealed area is
// concealed as a whole line. Empty with *error set when a line cannot be written.
std::string ReplyRecord(const AreaRecord& area, const ReplyDraft& draft, std::string* error);
std::string UnjoinRecord(const AreaRecord& area, std::string* error);

// A new identification: 12 characters, as many as the door keeps and compares.
std::string NewBagId();
constexpr size_t kMaxBagIdLength = 13;

// A whole reply packet: the identification line "BAG ID: " + id, then the records.
std::string BagText(const std::string& id, const std::string& records);

// Appends record to the bag at bag_path, creating it with the identification line "BAG ID: "
// + id on first use (id: bag_id when given, else a new one). An existing bag keeps its
// identification; a different bag_id for it is an error. *used_id is the bag's id.
bool AppendToBag(const std::string& bag_path, const std::optional<std::string>& bag_id,
                 const std::string& record, std::string* used_id, std::string* error);

// Text lines from a host text file: lines end at LF, a CR before it is dropped.
std::vector<std::string> HostTextLines(std::string_view bytes);

}  // namespace kesto

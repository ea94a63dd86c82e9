// What the door's import would do with a reply packet, decided without a board: the bag is
// walked record by record the way the import reads it, with the import's own decisions
// (reply_record.h, RevealPath, ProperName). What only the board can tell (a MESSAGE.CTL that
// cannot be opened, a pointer record that is not the caller's) is not decided here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/packet_format.h"
#include "reply/reply_record.h"

namespace kesto {

struct CheckedRecord {
  enum class Kind { kReply, kUnjoin, kUnknownDirective, kEmpty };
  Kind kind = Kind::kEmpty;
  bool refused = false;
  std::string reason;     // why it is refused
  std::string area_dir;   // as the door compares it (revealed)
  int area = 0;           // the offered area it names (1-based); 0 when none or not known
  std::string area_name;  // line 6 (reply) or line 2 (directive), as shown
  std::string to;         // as stored: ProperName, at most 31 characters
  std::string subject;    // at most 31 characters
  int16_t reference = 0;
  NetNode net;
  uint8_t message_kind = 0;
  uint32_t text_lines = 0;
  uint64_t text_bytes = 0;  // as written to the text file, CR LF line ends
  bool cut_short = false;   // the file ended before the record's end line
  uint16_t pointer_record = 0;
};

struct BagCheck {
  bool has_id_line = false;
  std::string id;                // what the duplicate test compares and stores
  bool duplicate = false;        // only when a stored identification was given
  std::vector<CheckedRecord> records;
};

// offered: the area records of the packet the bag answers; nullopt when not known (the area
// test is then not made). stored_id: the caller's identification in KESTO.CTL, if known.
BagCheck CheckBag(std::string_view bag, const std::optional<std::vector<AreaRecord>>& offered,
                  const std::optional<std::string>& stored_id);

}  // namespace kesto

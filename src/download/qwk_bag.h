// The QWK packet a bagging run writes beside the door's own packet, for a caller who takes
// QWK: the same messages, as they are bagged, into MESSAGES.DAT (conference k is area k of
// the area table), then CONTROL.DAT, DOOR.ID, TOREADER.EXT, one NNN.NDX per area with
// messages and PERSONAL.NDX (messages to the caller, the name in any letter case). Texts
// stream into the file block by block; a message the door's packet could not take is cut
// away again, so both packets hold the same messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "packet/packet_format.h"
#include "qwk/qwk_records.h"
#include "qwk/qwk_text.h"
#include "util/record_file.h"

namespace kesto {

class DoorSession;

class QwkBag {
 public:
  explicit QwkBag(DoorSession& s);
  QwkBag(const QwkBag&) = delete;
  QwkBag& operator=(const QwkBag&) = delete;

  // Creates MESSAGES.DAT with its first block (strict).
  void Start();
  // A message of area, its text lines through Line, then Finish (kept) or Drop (not bagged).
  void Begin(int area, const MessageRecord& m);
  void Line(std::string_view line);
  void Finish();
  void Drop();
  // Writes the other members (strict) and returns their names with MESSAGES.DAT, in the
  // order they go into the archive.
  std::vector<std::string> Complete();

 private:
  void FlushBlocks(bool last);

  DoorSession& s_;
  RecordFile dat_;
  uint64_t header_block_ = 0;
  uint64_t text_blocks_ = 0;
  uint16_t logical_ = 0;
  uint64_t messages_ = 0;
  int area_ = 0;
  MessageRecord head_;
  QwkHeader header_;
  QwkTextWriter text_writer_;
  std::string text_;  // what has not filled a block yet
  bool in_message_ = false;
  // Header blocks of the bagged messages, per area (index 1..) and to the caller.
  std::vector<std::vector<uint32_t>> area_blocks_;
  std::vector<std::pair<uint32_t, uint8_t>> personal_;
};

}  // namespace kesto

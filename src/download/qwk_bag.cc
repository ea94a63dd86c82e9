/*
 * Builds the members of a QWK packet while messages are being bagged. Start must run first, since
 * it creates the message file and sizes the per-area lists; each message then goes through Begin,
 * Line and either Finish or Drop, and Complete closes the file and writes the rest. Text collects
 * in a buffer and leaves it in whole blocks, so a header can be filled in only at the end, over
 * the blank block reserved for it. Finish also records where each kept header lies, and Complete
 * turns those positions into the index files.
 */
#include "download/qwk_bag.h"

#include <cstdio>

#include "platform/ascii.h"
#include "qwk/qwk_control.h"
#include "qwk/qwk_fields.h"
#include "qwk/qwk_records.h"
#include "qwk/qwk_text.h"
#include "session/door_session.h"
#include "util/text_file.h"

namespace kesto {

namespace {

constexpr char kMessagesDat[] = "MESSAGES.DAT";
// Text gathered before its whole blocks go to the file.
constexpr size_t kFlushAt = 4096;

// Writes a member anew: a name the caller's archive left there earlier is removed first,
// never written through.
void WriteMember(DoorSession& s, const std::string& name, std::string_view bytes) {
  IgnoreStatus(s.env.DeleteFile(name));
  TextWriter w;
  Strict(w.Create(s.env, name));
  Strict(w.Write(bytes));
  Strict(w.Close());
}

std::string NdxBytes(uint32_t block, uint8_t conference) {
  NdxRecord r{block, conference};
  uint8_t b[NdxRecord::kEncodedLength];
  r.Encode(b);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

}  // namespace

QwkBag::QwkBag(DoorSession& s) : s_(s), dat_(kQwkBlockLength) {}

void QwkBag::Start() {
  IgnoreStatus(s_.env.DeleteFile(kMessagesDat));
  Strict(dat_.Open(s_.env, kMessagesDat, OpenMode::kCreate, true));
  std::string first = "Produced by KESTO " KESTO_VERSION;
  // Pads the text to one full block, which takes index 0, so the first message header lands at
  // index 1.
  first.resize(kQwkBlockLength, ' ');
  uint64_t index = 0;
  Strict(dat_.Append(reinterpret_cast<const uint8_t*>(first.data()), &index));
  // One extra entry, because areas count from 1 and entry 0 stays empty.
  area_blocks_.assign(static_cast<size_t>(s_.Areas.AreaCount) + 1, {});
}

void QwkBag::Begin(int area, const MessageRecord& m) {
  area_ = area;
  head_ = m;
  text_.clear();
  text_blocks_ = 0;
  in_message_ = true;
  // The header's place; written whole once the text's blocks are counted.
  uint8_t blank[kQwkBlockLength] = {};
  Strict(dat_.Append(blank, &header_block_));
  text_writer_.Start(m.To.view(), m.From.view(), m.Subject.view());
}

void QwkBag::Line(std::string_view line) {
  if (!in_message_) return;
  text_writer_.Line(&text_, line);
  if (text_.size() >= kFlushAt) FlushBlocks(false);
}

// Appends the full blocks in text_ and keeps the remainder for the next call. With 128-byte
// blocks, 300 gathered bytes give two blocks and leave 44 bytes; when last is set, those 44 are
// padded with spaces into a third.
void QwkBag::FlushBlocks(bool last) {
  size_t at = 0;
  while (text_.size() - at >= kQwkBlockLength) {
    uint64_t index = 0;
    Strict(dat_.Append(reinterpret_cast<const uint8_t*>(text_.data() + at), &index));
    at += kQwkBlockLength;
    ++text_blocks_;
  }
  text_.erase(0, at);
  if (last && !text_.empty()) {
    text_.resize(kQwkBlockLength, ' ');
    uint64_t index = 0;
    Strict(dat_.Append(reinterpret_cast<const uint8_t*>(text_.data()), &index));
    ++text_blocks_;
    text_.clear();
  }
}

void QwkBag::Finish() {
  if (!in_message_) return;
  // The writer may still add text here, so the last flush and the block count must come after it.
  text_writer_.End(&text_);
  FlushBlocks(true);
  // One header kept from message to message: its fields keep their room.
  QwkHeader& h = header_;
  h.Status = QwkStatus(head_.Kind == 1, (head_.ReceivedFlags & 1) != 0);
  h.Number = std::to_string(head_.Number);
  h.Date = QwkDate(head_.Date.view());
  h.Time = QwkTime(head_.Time.view());
  h.To.assign(head_.To.view());
  h.From.assign(head_.From.view());
  h.Subject.assign(head_.Subject.view());
  h.Reference = head_.Reference[3] != 0 ? std::to_string(head_.Reference[3]) : "";
  // The count includes the header itself: three text blocks give "4".
  h.Blocks = std::to_string(1 + text_blocks_);
  h.Conference = static_cast<uint16_t>(area_);
  // Advances only for kept messages, so a dropped one leaves no gap in the numbering.
  h.Logical = ++logical_;
  uint8_t b[QwkHeader::kEncodedLength];
  h.Encode(b);
  Strict(dat_.Patch(header_block_, b));
  // Index blocks count from 1.
  const uint32_t block = static_cast<uint32_t>(header_block_ + 1);
  area_blocks_[static_cast<size_t>(area_)].push_back(block);
  if (AsciiEqualIgnoringCase(head_.To.view(), s_.Caller.Name.view())) {
    personal_.emplace_back(block, static_cast<uint8_t>(area_));
  }
  ++messages_;
  in_message_ = false;
}

void QwkBag::Drop() {
  if (!in_message_) return;
  // Cuts the reserved header and every text block flushed after it, so the next Begin reuses the
  // same position.
  Strict(dat_.Truncate(header_block_));
  text_.clear();
  in_message_ = false;
}

// Call it after the last message was finished or dropped; a message still open would keep its
// blank header.
std::vector<std::string> QwkBag::Complete() {
  Strict(dat_.Close());
  std::vector<std::string> names = {"CONTROL.DAT", kMessagesDat};

  QwkControl c;
  c.board = s_.Door.BoardName.str();
  c.sysop = s_.Host.SysopName.str();
  c.bbs_id = s_.Door.QwkId.str();
  const LocalTime now = s_.env.Now();
  c.date_line = QwkControlDate(now.year, now.month, now.day, now.hour, now.minute, now.second);
  c.caller = s_.Caller.Name.str();
  c.messages = messages_;
  for (int k = 1; k <= s_.Areas.AreaCount; ++k) {
    c.conferences.push_back({k, s_.Areas.Record[k].Description.str(),
                             s_.Areas.AreaPointer[k] != -1});
  }
  WriteMember(s_, "CONTROL.DAT", QwkControlDat(c));
  WriteMember(s_, "DOOR.ID", QwkDoorId(KESTO_VERSION));
  names.push_back("DOOR.ID");
  WriteMember(s_, "TOREADER.EXT", QwkToReader(c.conferences));
  names.push_back("TOREADER.EXT");
  for (int k = 1; k <= s_.Areas.AreaCount; ++k) {
    const std::vector<uint32_t>& blocks = area_blocks_[static_cast<size_t>(k)];
    if (blocks.empty()) continue;
    std::string ndx;
    for (uint32_t b : blocks) ndx += NdxBytes(b, static_cast<uint8_t>(k));
    char name[16];
    // Area 7 gives "007.NDX".
    std::snprintf(name, sizeof name, "%03d.NDX", k);
    WriteMember(s_, name, ndx);
    names.push_back(name);
  }
  if (!personal_.empty()) {
    std::string ndx;
    for (const auto& [b, k] : personal_) ndx += NdxBytes(b, k);
    WriteMember(s_, "PERSONAL.NDX", ndx);
    names.push_back("PERSONAL.NDX");
  }
  return names;
}

}  // namespace kesto

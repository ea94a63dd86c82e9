/*
 * Turns the 128-byte blocks of a reply packet into headers and text lines, going through the
 * source once from front to back. RawTextByte takes blocks, NextTextByte withholds padding,
 * ReadLine forms lines, and NextReply parses the header and leading QWKE lines before NextLine
 * hands out the rest. Start has to run first, as it consumes the block before the first header.
 * text_left_ ties the layers together: it bounds what text may be read and tells NextReply how
 * much to skip.
 */
#include "qwk/rep_reader.h"

#include <array>
#include <charconv>

#include "platform/ascii.h"
#include "qwk/qwk_records.h"
#include "qwk/qwk_text.h"

namespace kesto {

namespace {

constexpr int kCr = '\r';
constexpr int kLf = '\n';
// An int, because it is compared with bytes widened from uint8_t; as a signed char it would be
// negative and never match.
constexpr int kE3 = 0xE3;
// Longest run of blanks and line ends held back as possible padding; a longer one is text.
constexpr size_t kMaxHeld = 64 * 1024;

constexpr bool Blankish(int b) { return b == ' ' || b == kE3 || b == kCr || b == kLf; }

// A byte that is text wherever it stands: neither blank, line end nor 0.
constexpr std::array<bool, 256> kPlain = [] {
  // Entry 0 stays false, so a 0 byte stops TakePlainRun and goes through RawTextByte, which makes
  // it a blank.
  std::array<bool, 256> t{};
  for (int b = 1; b < 256; ++b) t[static_cast<size_t>(b)] = !Blankish(b);
  return t;
}();
bool Plain(uint8_t b) { return kPlain[b]; }

// A whole decimal number of the field, blanks around it allowed; false for anything else.
bool FieldNumber(std::string_view field, int64_t* value) {
  const std::string_view s = QwkTrimmed(field);
  // Nine digits at most keep the value within int32_t, so the callers' casts and the block
  // arithmetic cannot overflow.
  if (s.empty() || s.size() > 9) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
  // The number must reach the end of the field: "12X" is refused, though *value may already hold
  // 12.
  return ec == std::errc() && end == s.data() + s.size();
}

// The value of a QWKE line "label value" (label in any letter case), or false.
bool QwkeValue(std::string_view line, std::string_view label, std::string* value) {
  if (line.size() < label.size() || !AsciiEqualIgnoringCase(line.substr(0, label.size()), label)) {
    return false;
  }
  line.remove_prefix(label.size());
  while (line.starts_with(' ')) line.remove_prefix(1);
  while (line.ends_with(' ')) line.remove_suffix(1);
  *value = std::string(line);
  return true;
}

}  // namespace

RepReader::RepReader(RepByteSource& in, uint64_t total, size_t max_line)
    : in_(in), total_(total), max_line_(max_line == 0 ? 1 : max_line),
      blocks_(total / kBlock) {}

bool RepReader::Start(std::string* bbs_id, std::string* error) {
  if (total_ < kBlock) {
    *error = "truncated block: the first block needs 128 bytes, the file has " +
             std::to_string(total_);
    return false;
  }
  size_t got = 0;
  if (!in_.Read(buf_, kBlock, &got) || got != kBlock) {
    *error = "the reply packet cannot be read";
    return false;
  }
  block_ = 1;
  *bbs_id = std::string(QwkTrimmed(std::string_view(reinterpret_cast<char*>(buf_), kBlock)));
  return true;
}

int RepReader::RawTextByte() {
  if (buf_pos_ >= buf_len_) {
    if (text_left_ == 0) return -1;
    size_t got = 0;
    // A failed read looks like the end of the text to ReadLine and NextLine; read_error_ makes the
    // following NextReply report it.
    if (!in_.Read(buf_, kBlock, &got) || got != kBlock) {
      read_error_ = true;
      text_left_ = 0;
      return -1;
    }
    text_left_ -= kBlock;
    ++block_;
    buf_pos_ = 0;
    buf_len_ = kBlock;
  }
  const uint8_t b = buf_[buf_pos_++];
  return b == 0 ? ' ' : b;
}

int RepReader::NextTextByte() {
  // The cast keeps E3h at 227; a negative value would be taken for the end of the text.
  if (held_pos_ < held_.size()) return static_cast<uint8_t>(held_[held_pos_++]);
  if (pending_ >= 0) {
    const int b = pending_;
    pending_ = -1;
    return b;
  }
  const int b = RawTextByte();
  if (b < 0 || !Blankish(b)) return b;
  // In the last block the answer is already in buf_, so nothing needs holding. For "HELLO", E3h
  // and blanks, the E3h itself counts as padding, and ReadLine returns "HELLO" because the text
  // ended.
  if (text_left_ == 0 && RestIsPadding()) {
    buf_pos_ = buf_len_;  // the last block's padding, all at once
    return -1;
  }
  // A run of blanks and line ends is text only when something follows it.
  held_.assign(1, static_cast<char>(b));
  held_pos_ = 0;
  // The run may cross several blocks. If the text ends first, the whole run is dropped; otherwise
  // held_ is replayed in order, and then pending_.
  for (;;) {
    const int c = RawTextByte();
    if (c < 0) {
      held_.clear();
      return -1;
    }
    if (!Blankish(c) || held_.size() >= kMaxHeld) {
      pending_ = c;
      break;
    }
    held_.push_back(static_cast<char>(c));
  }
  return static_cast<uint8_t>(held_[held_pos_++]);
}

bool RepReader::RestIsPadding() const {
  for (size_t i = buf_pos_; i < buf_len_; ++i) {
    if (Plain(buf_[i])) return false;
  }
  return true;
}

size_t RepReader::TakePlainRun() {
  // Bytes already taken out of buf_ come before those still in it, so the fast path waits until
  // they are used up.
  if (lookahead_ != kNone || held_pos_ < held_.size() || pending_ >= 0) return 0;
  if (line_.size() >= max_line_) return 0;
  const size_t room = max_line_ - line_.size();
  const uint8_t* p = buf_ + buf_pos_;
  const size_t left = buf_len_ - buf_pos_;
  size_t n = 0;
  while (n < room && n < left) {
    if (Plain(p[n])) {
      // A blank at the end of the block or of the room is left to NextTextByte, since the byte
      // that decides about it is not in reach here.
      ++n;
    } else if (p[n] == ' ' && n + 1 < left && n + 1 < room && Plain(p[n + 1])) {
      n += 2;  // a blank with text right after it is text, not padding
    } else {
      break;
    }
  }
  line_.append(reinterpret_cast<const char*>(p), n);
  buf_pos_ += n;
  return n;
}

bool RepReader::ReadLine() {
  if (text_done_ && !has_carry_) return false;
  line_.clear();
  if (has_carry_) {
    line_.swap(carry_);
    has_carry_ = false;
    if (text_done_) return true;
  }
  // Tells an empty line from the end of the text; a carried piece counts as a line even when
  // nothing follows it.
  bool any = !line_.empty();
  for (;;) {
    if (TakePlainRun() > 0) {
      any = true;
      continue;
    }
    int b = lookahead_;
    lookahead_ = kNone;
    if (b == kNone) b = NextTextByte();
    if (b < 0) {
      text_done_ = true;
      return any;
    }
    any = true;
    if (b == kE3 || b == kLf) return true;
    if (b == kCr) {
      // An LF right after the CR belongs to the line end; anything else begins the next line.
      const int c = NextTextByte();
      // c may be -1 here; kNone is -2, so the next ReadLine still sees the end.
      if (c != kLf) lookahead_ = c;
      return true;
    }
    if (line_.size() >= max_line_) {
      // Wrapped at the last blank within the limit, or cut there when the line has none.
      const size_t blank = line_.find_last_of(' ');
      // With a limit of 10, "HELLO WORLD" overflows at "D": "HELLO" is returned and "WORLD"
      // carried. A blank in first place is no wrap point, as it would give an empty line.
      if (blank != std::string::npos && blank > 0) {
        carry_ = line_.substr(blank + 1);
        line_.resize(blank);
      } else {
        carry_.clear();
      }
      carry_.push_back(static_cast<char>(b));
      has_carry_ = true;
      return true;
    }
    line_.push_back(static_cast<char>(b));
  }
}

bool RepReader::NextReply(RepHeader* h, std::string* error) {
  // What is left of the reply before is passed over.
  while (text_left_ > 0 && !read_error_) {
    size_t got = 0;
    if (!in_.Read(buf_, kBlock, &got) || got != kBlock) read_error_ = true;
    text_left_ -= kBlock;
    ++block_;
  }
  buf_pos_ = buf_len_ = 0;
  held_.clear();
  held_pos_ = 0;
  pending_ = -1;
  lookahead_ = kNone;
  has_carry_ = has_pushed_ = false;
  text_done_ = true;
  if (read_error_) {
    *error = "the reply packet cannot be read";
    return false;
  }
  const std::string where = "reply " + std::to_string(replies_ + 1) + " (block " +
                            std::to_string(block_) + "): ";
  // A clean end leaves *error untouched, so the caller clears it beforehand and tells the end from
  // damage by it.
  if (block_ >= blocks_) {
    if (total_ % kBlock != 0) {
      *error = "truncated block: block " + std::to_string(blocks_) + " holds " +
               std::to_string(total_ % kBlock) + " of 128 bytes";
    }
    return false;
  }
  size_t got = 0;
  if (!in_.Read(buf_, kBlock, &got) || got != kBlock) {
    *error = "the reply packet cannot be read";
    return false;
  }
  QwkHeader q;
  q.Decode(buf_);
  const uint64_t at = block_;
  ++block_;
  int64_t count = 0;
  if (!FieldNumber(q.Blocks, &count) || count < 1) {
    *error = where + "not a message header: its block count is \"" + q.Blocks + "\"";
    return false;
  }
  // With 10 blocks and the header in block 7 (from 0), a count of 3 just fits and 4 is refused.
  if (at + static_cast<uint64_t>(count) > blocks_) {
    *error = where + "its block count " + std::to_string(count) + " runs past the file's " +
             std::to_string(blocks_) + " blocks";
    return false;
  }
  int64_t conference = 0;
  // Only a blank number field falls back to the binary conference; any other unreadable one is an
  // error.
  if (QwkTrimmed(q.Number).empty()) {
    conference = q.Conference;
  } else if (!FieldNumber(q.Number, &conference) || conference < 0 || conference > 65535) {
    *error = where + "conference number \"" + std::string(QwkTrimmed(q.Number)) +
             "\" out of range 0 to 65535";
    return false;
  }
  *h = RepHeader();
  h->conference = static_cast<int>(conference);
  h->to = std::string(QwkTrimmed(q.To));
  h->from = std::string(QwkTrimmed(q.From));
  h->subject = std::string(QwkTrimmed(q.Subject));
  int64_t reference = 0;
  if (FieldNumber(q.Reference, &reference)) h->reference = static_cast<int32_t>(reference);
  h->is_private = q.Status == '*' || q.Status == '+';

  text_left_ = (static_cast<uint64_t>(count) - 1) * kBlock;
  text_done_ = false;
  bool qwke = false;
  // The first line that is no QWKE line is kept for NextLine, except an empty one right after QWKE
  // lines. Without QWKE lines, an empty first line stays text.
  while (ReadLine()) {
    if (QwkeValue(line_, "to:", &h->to) || QwkeValue(line_, "from:", &h->from) ||
        QwkeValue(line_, "subject:", &h->subject)) {
      qwke = true;
      continue;
    }
    if (!(qwke && line_.empty())) {
      pushed_ = line_;
      has_pushed_ = true;
    }
    break;
  }
  ++replies_;
  return true;
}

bool RepReader::NextLine(std::string_view* line) {
  if (has_pushed_) {
    has_pushed_ = false;
    *line = pushed_;
    return true;
  }
  if (!ReadLine()) return false;
  *line = line_;
  return true;
}

}  // namespace kesto

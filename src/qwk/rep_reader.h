// A QWK reader's reply messages (BBSID.MSG of a reply packet), read as a stream in fixed
// memory: 128-byte blocks, the first holding the BBS ID, then per reply a QwkHeader (its
// number field holding the conference) and its text blocks.
//
// A text's lines end at E3h, at CR (an LF right after it belongs to the line end) or at a
// lone LF; a line longer than the reader's limit is wrapped at its last blank within the
// limit (or cut there when it has none), never dropped. The QWKE lines "To:", "From:" and
// "Subject:" (any letter case) at the top of a text carry fields longer than the header's,
// each ended like any line, and the empty line after them is no text. Blanks and line ends
// that end the last block are its padding, and a 0 byte reads as a blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

// Where the blocks come from, front to back.
class RepByteSource {
 public:
  // Up to n bytes; *got < n only at the end. False on a read error.
  virtual bool Read(uint8_t* buf, size_t n, size_t* got) = 0;

 protected:
  ~RepByteSource() = default;
};

struct RepHeader {
  int conference = 0;
  std::string to, from, subject;  // the QWKE line's value where there is one
  int32_t reference = 0;
  bool is_private = false;
};

class RepReader {
 public:
  static constexpr size_t kBlock = 128;

  // total: the member's size in bytes. Lines are wrapped at max_line characters.
  RepReader(RepByteSource& in, uint64_t total, size_t max_line);

  // Reads the first block; false with a one-line *error when the bytes are no reply packet.
  bool Start(std::string* bbs_id, std::string* error);
  // The next reply's header and QWKE lines (what is left of the one before is passed over).
  // False at the end, and on bad input with *error set.
  bool NextReply(RepHeader* h, std::string* error);
  // The current reply's next text line, valid until the next call; false after its last.
  bool NextLine(std::string_view* line);
  // Replies read so far.
  uint64_t replies() const { return replies_; }

 private:
  // The next byte of the current text, or -1 at its end; its padding is held back.
  int NextTextByte();
  int RawTextByte();
  // Appends to line_ the bytes at the front of the block at hand that are text for certain
  // (up to the line's limit) and returns how many: most of a text is taken so, not a byte
  // at a time.
  size_t TakePlainRun();
  // True when what is left of the block at hand is blanks, line ends and 0 bytes.
  bool RestIsPadding() const;
  // Assembles the next line into line_; false when the text has no more.
  bool ReadLine();

  RepByteSource& in_;
  uint64_t total_;
  size_t max_line_;
  uint64_t block_ = 0;       // blocks read so far
  uint64_t blocks_ = 0;      // blocks in the member
  uint64_t text_left_ = 0;   // bytes of the current text not yet taken from the source
  uint8_t buf_[kBlock] = {};
  size_t buf_pos_ = kBlock, buf_len_ = 0;
  // A run of blanks and line ends not yet known to be text rather than padding.
  std::string held_;
  size_t held_pos_ = 0;
  int pending_ = -1;  // the byte that ended the held run
  static constexpr int kNone = -2;
  int lookahead_ = kNone;  // the byte read after a CR that was not its LF
  std::string line_, carry_;
  bool has_carry_ = false;
  std::string pushed_;  // a first text line read while looking for QWKE lines
  bool has_pushed_ = false;
  bool text_done_ = true;
  uint64_t replies_ = 0;
  bool read_error_ = false;
};

}  // namespace kesto

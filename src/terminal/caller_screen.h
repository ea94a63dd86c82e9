// The caller's line as the door's own screens use it: what the door shows between two waits
// goes out as one write, and a caller whose terminal is UTF-8 sees the code page 437 glyphs
// as UTF-8 and types UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/env.h"
#include "platform/line.h"
#include "platform/status.h"

namespace kesto {

enum class Charset { kCp437, kUtf8 };

// The caller's terminal as the environment names it: KESTO_CHARSET=utf-8 (in any letter case,
// with or without the dash) is UTF-8; anything else, or none, is code page 437.
Charset CallerCharset(Env& env);

// Wraps the line the door was given. Output is held until the door waits: every read, every
// look at what arrived, DTR and a direct byte, and Flush send it first (the carrier watch does
// not: it runs between the steps of one screen). Programs the
// door starts write to the line itself, so a transfer is never translated.
class CallerScreen : public Line {
 public:
  // Past this much held output the held part goes out, so memory stays bounded whatever a
  // screen holds.
  static constexpr size_t kMaxHeld = 64 * 1024;

  CallerScreen(Line& line, Charset charset) : line_(line), charset_(charset) {}
  ~CallerScreen() override;
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  Charset charset() const { return charset_; }

  bool ReadByte(uint8_t* b) override;
  bool DiscardLine() override;
  uint8_t LastArrivedByte() override;
  bool Gone() override;
  // Holds the bytes; a failure of an earlier send made while waiting is reported here.
  Status Write(const void* data, size_t n) override;
  Status Flush() override;
  bool CarrierDetected() override;
  void SetDtr(bool on) override;
  void SendByteDirect(uint8_t b) override;

 private:
  // Sends what is held before a wait; a failure is kept for the next Write or Flush.
  void FlushBeforeWait();
  // One byte from the line, taking a byte kept back by the UTF-8 reader first.
  bool NextByte(uint8_t* b);

  Line& line_;
  const Charset charset_;
  std::string held_;
  Status failed_ = Status::Ok();
  bool have_kept_ = false;  // a byte read past a broken UTF-8 sequence, not yet delivered
  uint8_t kept_ = 0;
};

}  // namespace kesto

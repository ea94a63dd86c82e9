#include "terminal/caller_screen.h"

#include "platform/ascii.h"
#include "util/cp437.h"

namespace kesto {

Charset CallerCharset(Env& env) {
  std::string value;
  if (!env.GetVar("KESTO_CHARSET", &value)) return Charset::kCp437;
  const std::string upper = AsciiUpper(value);
  return upper == "UTF-8" || upper == "UTF8" ? Charset::kUtf8 : Charset::kCp437;
}

CallerScreen::~CallerScreen() { IgnoreStatus(Flush()); }

bool CallerScreen::NextByte(uint8_t* b) {
  if (have_kept_) {
    have_kept_ = false;
    *b = kept_;
    return true;
  }
  return line_.ReadByte(b);
}

bool CallerScreen::ReadByte(uint8_t* b) {
  FlushBeforeWait();
  uint8_t lead = 0;
  if (!NextByte(&lead)) return false;
  if (charset_ == Charset::kCp437 || lead < 0x80) {
    *b = lead;
    return true;
  }
  // A UTF-8 terminal sends a character's bytes together; one that breaks off gives "?" and
  // the byte that broke it is read as the next key.
  const size_t n = Utf8SequenceLength(lead);
  uint8_t seq[4] = {lead};
  *b = '?';
  if (n == 0) return true;
  for (size_t k = 1; k < n; ++k) {
    if (!line_.ReadByte(&seq[k])) return true;
    if ((seq[k] & 0xC0) != 0x80) {
      kept_ = seq[k];
      have_kept_ = true;
      return true;
    }
  }
  uint32_t cp = 0;
  if (DecodeUtf8Sequence(seq, n, &cp)) *b = Cp437OfCharacter(cp);
  return true;
}

bool CallerScreen::DiscardLine() {
  FlushBeforeWait();
  if (have_kept_) {
    have_kept_ = false;
    if (kept_ == '\r' || kept_ == '\n') return true;
  }
  return line_.DiscardLine();
}

uint8_t CallerScreen::LastArrivedByte() {
  FlushBeforeWait();
  return line_.LastArrivedByte();
}

// The carrier watch runs between steps, not in a wait: what the door shows goes on being
// joined into one write across it.
bool CallerScreen::Gone() {
  return !have_kept_ && line_.Gone();
}

Status CallerScreen::Write(const void* data, size_t n) {
  if (!failed_.ok()) return failed_;
  const auto* p = static_cast<const uint8_t*>(data);
  if (charset_ == Charset::kCp437) {
    held_.append(reinterpret_cast<const char*>(p), n);
  } else {
    for (size_t i = 0; i < n; ++i) AppendCp437AsUtf8(p[i], &held_);
  }
  if (held_.size() >= kMaxHeld) return Flush();
  return Status::Ok();
}

Status CallerScreen::Flush() {
  if (!failed_.ok()) return failed_;
  if (held_.empty()) return Status::Ok();
  Status s = line_.Write(held_.data(), held_.size());
  held_.clear();
  if (!s.ok()) failed_ = s;
  return s;
}

void CallerScreen::FlushBeforeWait() { IgnoreStatus(Flush()); }

bool CallerScreen::CarrierDetected() {
  return line_.CarrierDetected();
}

void CallerScreen::SetDtr(bool on) {
  FlushBeforeWait();
  line_.SetDtr(on);
}

void CallerScreen::SendByteDirect(uint8_t b) {
  // Straight to the caller, past the translation, after what the door showed before it.
  FlushBeforeWait();
  line_.SendByteDirect(b);
}

}  // namespace kesto

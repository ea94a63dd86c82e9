#include "msgbase/message_text_writer.h"

#include <algorithm>

#include "msgbase/message_text_name.h"

namespace kesto {

namespace {

constexpr uint8_t kMarkerByte = 0x18;
constexpr size_t kMarkerLength = 5;  // "\x18SOM" and the slot digit
constexpr size_t kLookBackChunk = 4096;
// How far back the look for a dropped text goes: past ten messages of the longest text a
// reply stores, a file's end holds no text of a failed post.
constexpr uint64_t kLookBackBytes = 1 << 20;

// The slot of the marker line at buf[i], or -1.
int MarkerSlotAt(const uint8_t* buf, size_t i, size_t len, bool line_start) {
  if (!line_start || i + kMarkerLength > len || buf[i] != kMarkerByte) return -1;
  if (buf[i + 1] != 'S' || buf[i + 2] != 'O' || buf[i + 3] != 'M') return -1;
  const uint8_t d = buf[i + 4];
  if (d < '0' || d > '9') return -1;
  return d - '0';
}

// Where the texts at the file's end of slot `slot` or later begin, or the end when there are
// none. Numbers only grow and a text is written before its record, so such a text is one that
// no record names: a post that failed between its text and its record left it, and the
// message that now takes the number must not come second behind a marker of its slot.
Status DroppedTextStart(TextWriter& out, int slot, uint64_t* cut) {
  const uint64_t end = out.end();
  *cut = end;
  uint8_t buf[kLookBackChunk + kMarkerLength + 2];
  uint64_t hi = end;
  while (hi > 0 && end - hi < kLookBackBytes) {
    const uint64_t lo = hi > kLookBackChunk ? hi - kLookBackChunk : 0;
    // Two bytes before the chunk for the line-start test, a marker's length after it.
    const uint64_t from = lo > 2 ? lo - 2 : 0;
    const uint64_t to = std::min<uint64_t>(hi + kMarkerLength, end);
    size_t got = 0;
    Status s = out.ReadAt(from, buf, static_cast<size_t>(to - from), &got);
    if (!s.ok()) return s;
    // Shorter than measured under the lock: what was read is not the file as it is.
    if (got != to - from) return Status::Error(kDosReadError);
    for (uint64_t p = hi; p-- > lo;) {
      const size_t i = static_cast<size_t>(p - from);
      // A line begins after a CR, and after an LF only when a CR came right before it.
      const bool line_start = p == 0 || buf[i - 1] == '\r' ||
                              (buf[i - 1] == '\n' && p >= 2 && buf[i - 2] == '\r');
      const int found = MarkerSlotAt(buf, i, got, line_start);
      if (found < 0) continue;
      if (found < slot) return Status::Ok();
      *cut = p;
    }
    hi = lo;
  }
  return Status::Ok();
}

}  // namespace

Status MessageTextWriter::Open(Env& env, const std::string& area_dir, int16_t n) {
  std::string name = TextFileName(area_dir, n);
  Status s = out_.OpenAppend(env, name, /*create=*/true);
  if (!s.ok()) return s;
  uint64_t cut = 0;
  s = DroppedTextStart(out_, TextSlot(n), &cut);
  if (s.ok()) s = out_.CutAt(cut);
  if (!s.ok()) return s;
  // A partial last line (a write cut short by a crash) is ended first, or the marker would
  // join it and the message would run into the one before.
  if (!out_.AtLineStart()) {
    s = out_.Write("\r\n");
    if (!s.ok()) return s;
  }
  return out_.WriteLine(MarkerLine(TextSlot(n)));
}

}  // namespace kesto

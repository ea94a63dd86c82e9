#include "msgbase/message_text_writer.h"

#include "msgbase/message_text_name.h"

namespace kesto {

Status MessageTextWriter::Open(Env& env, const std::string& area_dir, int16_t n) {
  std::string name = TextFileName(area_dir, n);
  Status s = out_.OpenAppend(env, name, /*create=*/true);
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

#include "msgbase/message_text_writer.h"

#include "msgbase/message_text_name.h"

namespace kesto {

Status MessageTextWriter::Open(Env& env, const std::string& area_dir, int16_t n) {
  std::string name = TextFileName(area_dir, n);
  Status s = out_.OpenAppend(env, name, /*create=*/true);
  if (!s.ok()) return s;
  return out_.WriteLine(MarkerLine(TextSlot(n)));
}

}  // namespace kesto

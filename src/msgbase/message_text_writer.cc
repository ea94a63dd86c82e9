#include "msgbase/message_text_writer.h"

#include "msgbase/message_text_name.h"

namespace kesto {

Status MessageTextWriter::Open(Env& env, const std::string& area_dir, int16_t n) {
  std::string name = TextFileName(area_dir, n);
  Status s = out_.OpenAppend(env, name);
  if (s.code() == kDosFileNotFound) s = out_.Create(env, name);
  if (!s.ok()) return s;
  return out_.WriteLine(MarkerLine(TextSlot(n)));
}

Status AppendMessageText(Env& env, const std::string& area_dir, int16_t n,
                         const std::vector<std::string>& lines) {
  MessageTextWriter w;
  Status s = w.Open(env, area_dir, n);
  for (size_t i = 0; s.ok() && i < lines.size(); ++i) s = w.WriteLine(lines[i]);
  Status c = w.Close();
  return s.ok() ? c : s;
}

}  // namespace kesto

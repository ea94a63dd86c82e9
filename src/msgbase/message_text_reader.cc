#include "msgbase/message_text_reader.h"

#include "msgbase/message_text_name.h"

namespace kesto {

namespace {
constexpr char kMarkerByte = 0x18;
}  // namespace

bool MessageTextReader::Holds(const std::string& area_dir, int16_t n) const {
  return file_number_ == TextFileNumber(n) && area_dir_ == area_dir;
}

bool MessageTextReader::Open(const std::string& area_dir, int16_t n) {
  if (Holds(area_dir, n)) return text_.is_open();
  IgnoreStatus(Close());
  area_dir_ = area_dir;
  file_number_ = TextFileNumber(n);
  return text_.Open(env_, TextFileName(area_dir, n)).ok();
}

bool MessageTextReader::Seek(int slot) {
  in_message_ = false;
  error_pending_ = false;
  if (!text_.is_open()) return false;
  const std::string marker = MarkerLine(slot);
  if (have_last_line_ && last_line_ == marker) {
    have_last_line_ = false;
    in_message_ = true;
    return true;
  }
  have_last_line_ = false;
  for (;;) {
    bool at_end = text_.AtEnd();
    // At the end the read takes nothing; it only tells a read error from the end.
    Status st = text_.ReadLine(&scratch_, kLineLength);
    if (!st.ok()) {
      in_message_ = true;
      error_pending_ = true;
      return true;
    }
    if (at_end) break;
    if (scratch_ == marker) {
      in_message_ = true;
      return true;
    }
  }
  // Markers of later slots may lie behind; start the next search from the top.
  IgnoreStatus(text_.Rewind());
  return false;
}

bool MessageTextReader::NextLine(std::string_view* line) {
  if (!in_message_) return false;
  if (error_pending_) {
    error_pending_ = false;
    in_message_ = false;
    *line = kErrorLine;
    return true;
  }
  Status st = text_.ReadLineView(line, kLineLength);
  if (!st.ok()) {
    // Where the file stands after a failed read is unknown: the message ends here and the
    // next one searches for its own marker.
    in_message_ = false;
    *line = kErrorLine;
    return true;
  }
  if (!line->empty() && (*line)[0] == kMarkerByte) {
    in_message_ = false;
    last_line_.assign(*line);
    have_last_line_ = true;
    return false;
  }
  if (text_.AtEnd()) {
    // The end may be a read error in disguise: then the error line follows this one.
    if (text_.ReadLine(&scratch_, kLineLength).ok()) {
      in_message_ = false;
    } else {
      error_pending_ = true;
    }
  }
  return true;
}

Status MessageTextReader::Close() {
  Status closed = text_.is_open() ? text_.Close() : Status::Ok();
  area_dir_.clear();
  file_number_ = -1;
  have_last_line_ = false;
  in_message_ = false;
  error_pending_ = false;
  return closed;
}

}  // namespace kesto

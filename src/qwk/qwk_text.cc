#include "qwk/qwk_text.h"

#include "platform/ascii.h"

namespace kesto {

namespace {

bool StartsIgnoringCase(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() &&
         AsciiEqualIgnoringCase(line.substr(0, prefix.size()), prefix);
}

void Put(std::string* out, std::string_view label, std::string_view value) {
  out->append(label);
  out->append(value);
  out->push_back(kQwkLineEnd);
}

}  // namespace

bool QwkHeaderLike(std::string_view line) {
  for (std::string_view label : {"to:", "from:", "subject:", "title:"}) {
    if (StartsIgnoringCase(line, label)) return true;
  }
  return line.size() > 1 && StartsIgnoringCase(line.substr(1), "@subject:");
}

void QwkTextWriter::Start(std::string* out, std::string_view to, std::string_view from,
                          std::string_view subject) {
  Put(out, "To: ", to);
  Put(out, "From: ", from);
  Put(out, "Subject: ", subject);
  out->push_back(kQwkLineEnd);
  guarding_ = true;
}

void QwkTextWriter::Line(std::string* out, std::string_view line) {
  if (guarding_) {
    const bool blank = line.find_first_not_of(' ') == std::string_view::npos;
    if (QwkHeaderLike(line)) {
      out->push_back(' ');
    } else if (!blank) {
      guarding_ = false;
    }
  }
  out->append(line);
  out->push_back(kQwkLineEnd);
}

}  // namespace kesto

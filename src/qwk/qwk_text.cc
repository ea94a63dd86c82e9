#include "qwk/qwk_text.h"

#include "platform/ascii.h"
#include "qwk/qwk_records.h"

namespace kesto {

namespace {

// Empty lines held at the top of a text before the QWKE lines are written anyway: a reader
// passes over any number of them, and what follows such a run cannot be waited for.
constexpr size_t kMaxHeld = 4096;

bool StartsIgnoringCase(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() &&
         AsciiEqualIgnoringCase(line.substr(0, prefix.size()), prefix);
}

void Put(std::string* out, std::string_view label, std::string_view value) {
  out->append(label);
  out->append(value);
  out->push_back(kQwkLineEnd);
}

bool Blank(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

bool QwkHeaderLike(std::string_view line) {
  // Every label begins with t, f or s in either case, or has "@" in second place.
  if (line.empty()) return false;
  const char first = static_cast<char>(line[0] | 0x20);
  if (first != 't' && first != 'f' && first != 's' && !(line.size() > 1 && line[1] == '@')) {
    return false;
  }
  for (std::string_view label : {"to:", "from:", "subject:", "title:"}) {
    if (StartsIgnoringCase(line, label)) return true;
  }
  return line.size() > 1 && StartsIgnoringCase(line.substr(1), "@subject:");
}

void QwkTextWriter::Start(std::string_view to, std::string_view from, std::string_view subject) {
  to_.assign(to);
  from_.assign(from);
  subject_.assign(subject);
  held_.clear();
  deciding_ = true;
  guarding_ = true;
}

void QwkTextWriter::Decide(std::string* out, bool forced) {
  const bool whole = to_.size() <= kQwkNameWidth && from_.size() <= kQwkNameWidth &&
                     subject_.size() <= kQwkNameWidth;
  if (forced || !whole) {
    Put(out, "To: ", to_);
    Put(out, "From: ", from_);
    Put(out, "Subject: ", subject_);
    out->push_back(kQwkLineEnd);
  }
  out->append(held_);
  held_.clear();
  deciding_ = false;
}

void QwkTextWriter::Line(std::string* out, std::string_view line) {
  if (deciding_) {
    const bool blank = Blank(line);
    if (blank && held_.size() + line.size() < kMaxHeld) {
      held_.append(line);
      held_.push_back(kQwkLineEnd);
      return;
    }
    Decide(out, blank || QwkHeaderLike(line));
  }
  if (guarding_) {
    if (QwkHeaderLike(line)) {
      out->push_back(' ');
    } else if (!Blank(line)) {
      guarding_ = false;
    }
  }
  out->append(line);
  out->push_back(kQwkLineEnd);
}

void QwkTextWriter::End(std::string* out) {
  if (deciding_) Decide(out, false);
}

}  // namespace kesto

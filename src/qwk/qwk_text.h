// A message's text in MESSAGES.DAT. Every line ends with E3h. The text always begins with
// the QWKE lines "To: ", "From: " and "Subject: " carrying the real fields whole (the
// header's fields hold 25 characters), then an empty line.
//
// A QWKE reader takes such lines from the top of the text as header lines, and passes over
// empty lines while it looks, so a message whose own text began with "From: WALTER BRIGGS"
// would show as from him. The text's lines up to its first line that is neither empty nor
// shaped like a header line ("To:", "From:", "Subject:", "Title:" in any letter case, or
// "@Subject:" after one character) are therefore written with one blank in front: the
// reader's look ends at the first of them, and the line still reads as written.
#pragma once

#include <string>
#include <string_view>

namespace kesto {

constexpr char kQwkLineEnd = '\xE3';

// True when a reader could take line as one of the header lines at the top of a text.
bool QwkHeaderLike(std::string_view line);

class QwkTextWriter {
 public:
  // Starts a text, appended to *out: the QWKE lines and the empty line after them.
  void Start(std::string* out, std::string_view to, std::string_view from,
             std::string_view subject);
  // One line of the message's own text, appended to *out.
  void Line(std::string* out, std::string_view line);

 private:
  bool guarding_ = true;  // still in the run of lines a reader may take as header lines
};

}  // namespace kesto

// A message's text in MESSAGES.DAT. Every line ends with E3h. A text whose To, From or
// Subject is longer than the header's 25 characters, or whose own text begins (after empty
// lines) with a line shaped like a header line, begins with the QWKE lines "To: ", "From: "
// and "Subject: " carrying the real fields whole, then an empty line. Other texts begin
// with their own first line: the header holds their fields whole, and the QWKE lines would
// add a tenth to the packet's text (and to the time it takes to compress) for nothing.
//
// A QWKE reader takes such lines from the top of the text as header lines, and passes over
// empty lines while it looks, so a message whose own text began with "From: WALTER BRIGGS"
// would show as from him. The text's lines up to its first line that is neither empty nor
// shaped like a header line ("To:", "From:", "Subject:", "Title:" in any letter case, or
// "@Subject:" after one character) are therefore written with one blank in front: the
// reader's look ends at the first of them, and the line still reads as written. The real
// QWKE lines before them stand first for a reader that takes the first of each.
#pragma once

#include <string>
#include <string_view>

namespace kesto {

constexpr char kQwkLineEnd = '\xE3';

// True when a reader could take line as one of the header lines at the top of a text.
bool QwkHeaderLike(std::string_view line);

class QwkTextWriter {
 public:
  // Starts a text with the message's real fields; Line and End append it to *out.
  void Start(std::string_view to, std::string_view from, std::string_view subject);
  // One line of the message's own text, appended to *out.
  void Line(std::string* out, std::string_view line);
  // Ends the text: what Start and Line left undecided goes out.
  void End(std::string* out);

 private:
  // Writes the QWKE lines when needed (or when forced), then the empty lines held so far.
  void Decide(std::string* out, bool forced);

  std::string to_, from_, subject_;
  std::string held_;       // empty lines at the top of the text, until Decide
  bool deciding_ = false;  // the QWKE lines are not written or passed over yet
  bool guarding_ = false;  // still in the run of lines a reader may take as header lines
};

}  // namespace kesto

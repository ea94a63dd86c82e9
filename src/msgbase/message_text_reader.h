// Reads message texts out of an area's .MES files for one scan of the area, in ascending
// message order. At most one text file is open at a time; a file that failed to open is
// remembered as failed until another file is opened, so its messages are skipped without a
// second try. The file is read forward only, except that a search which ran to the end
// without finding its marker rewinds, so a later message whose marker it passed is still found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "util/text_file.h"

namespace kesto {

class MessageTextReader {
 public:
  // Text lines are cut to this many characters; the rest of a line is skipped.
  static constexpr size_t kLineLength = 80;
  // The line that stands in for a line the file would not give up.
  static constexpr const char* kErrorLine = "KESTO ERROR";

  explicit MessageTextReader(Env& env) : env_(env) {}
  MessageTextReader(const MessageTextReader&) = delete;
  MessageTextReader& operator=(const MessageTextReader&) = delete;

  // True when message n of area_dir lives in the file now held (open or failed).
  bool Holds(const std::string& area_dir, int16_t n) const;
  // Makes n's text file the held one, closing the previous one, unless it is held already.
  // Returns true when the held file is open (false: it failed to open, now or before).
  bool Open(const std::string& area_dir, int16_t n);
  bool is_open() const { return text_.is_open(); }

  // Positions at the message of slot s of the open file. False when its marker line is not
  // found before the end of the file. A read error counts as found: the message's text is
  // then the one error line.
  bool Seek(int slot);
  // The next text line of the message sought last; false at the end of the message. Every
  // message found has at least one line unless the next marker follows at once. The line
  // views the reader's buffer and is spent by the next call on the reader.
  bool NextLine(std::string_view* line);

  // Closes the file and forgets it and its last line; the close's failure is returned (a
  // file that is not open closes without one).
  Status Close();

 private:
  Env& env_;
  TextReader text_;
  std::string area_dir_;
  int file_number_ = -1;  // held file, -1 = none
  // The last line read from the file; it starts the next message when it is that message's
  // marker line.
  std::string last_line_;
  bool have_last_line_ = false;
  bool in_message_ = false;
  bool error_pending_ = false;
  std::string scratch_;
};

}  // namespace kesto

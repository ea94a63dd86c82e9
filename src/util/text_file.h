// The door's text files: a line ends at CR, and an LF right after the CR belongs to the line
// end; a Ctrl-Z byte or the physical end ends the file; of a longer line only the first
// max_len characters are kept and the rest of the line is skipped. Reading is buffered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/status.h"

namespace kesto {

class TextReader {
 public:
  static constexpr size_t kBufferBytes = 65536;

  TextReader() = default;
  ~TextReader() { IgnoreStatus(Close()); }
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  Status Open(Env& env, const std::string& dos_path);
  // Reads from a file already open (say, bytes held in memory).
  Status Open(std::unique_ptr<File> file);
  bool is_open() const { return file_ != nullptr; }

  // Reads the next line (without its line end) into *line, at most max_len characters. At the
  // end of the file it yields an empty line.
  Status ReadLine(std::string* line, size_t max_len = 255);
  // ReadLine without a copy where it can: *line views the reader's buffer when the line lies
  // whole in it, else a string the reader keeps. The view stays valid through AtEnd and is
  // spent by the next read, Rewind or Close.
  Status ReadLineView(std::string_view* line, size_t max_len = 255);
  // True at the physical end or at a Ctrl-Z.
  bool AtEnd();
  // Back to the beginning of the file.
  Status Rewind();
  Status Close();

 private:
  // Next byte without taking it; false at the physical end (or after a read error, kept in
  // error_).
  bool Peek(uint8_t* b);
  void Take() { ++pos_; }
  // Bytes from pos_ to the first CR or Ctrl-Z in the buffer, or to the end of what it holds.
  size_t LineRun() const;

  std::unique_ptr<File> file_;
  std::vector<uint8_t> buffer_;
  uint64_t buffer_offset_ = 0;  // file offset of buffer_[0]
  size_t pos_ = 0;              // next byte within buffer_
  size_t filled_ = 0;
  // The first Ctrl-Z in the buffer, or filled_ when there is none. Nothing takes a Ctrl-Z,
  // so pos_ never passes it.
  size_t ctrl_z_ = 0;
  bool at_eof_ = false;  // the last fill read short: the file has no more
  Status error_;
  std::string line_;  // ReadLineView's line when it does not lie whole in the buffer
};

// Appends lines to a text file; output is buffered until Flush or Close.
class TextWriter {
 public:
  static constexpr size_t kBufferBytes = 4096;

  TextWriter() = default;
  ~TextWriter() { IgnoreStatus(Close()); }
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Opens an existing file for appending: the file is first cut at the first Ctrl-Z within
  // its last 128 bytes. Fails when the file cannot be opened (the caller may then Create),
  // unless create is set: then a missing file is made, with the one look for its name.
  Status OpenAppend(Env& env, const std::string& dos_path, bool create = false);
  // Creates the file (an old one is emptied).
  Status Create(Env& env, const std::string& dos_path);
  bool is_open() const { return file_ != nullptr; }
  // True when what is written next begins a line: the file opened empty, or its text (after
  // the cut) ends with a line end. False after a partial last line (say, a write cut short).
  bool AtLineStart() const { return at_line_start_; }

  // Where the text written next goes: the end measured at the opening, after the cut, and
  // what was written since.
  uint64_t end() const { return end_ + pending_.size(); }
  // Reads back bytes of the file already written out (for a look at its text before the end).
  Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got);
  // Cuts the file at a line start before its end: what follows, and what is pending, is gone.
  Status CutAt(uint64_t size);

  Status Write(std::string_view text);
  Status WriteLine(std::string_view text);  // text and CR LF
  Status Flush();
  Status Close();

 private:
  // What the buffer can hold before it is written: a full buffer and one more line with its
  // end, so that it never grows while lines are added.
  static constexpr size_t kHeldBytes = kBufferBytes + 512;

  std::unique_ptr<File> file_;
  uint64_t end_ = 0;
  bool at_line_start_ = true;
  std::string pending_;
};

}  // namespace kesto

// The importer's side of the .MES text files: a new message's text goes behind the existing
// text of its file, headed by the marker line of its slot, each line ended by CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/status.h"
#include "util/text_file.h"

namespace kesto {

class MessageTextWriter {
 public:
  // Opens the text file of message n for appending, cut first at a Ctrl-Z within its last 128
  // bytes; a file that does not exist yet is created. Texts at the file's end of n's slot or
  // a later one are cut off: no record names them (a post that failed after its text). Then
  // writes n's marker line, on a line of its own (a partial last line is ended first). Only a
  // missing file is created: one that exists but cannot be opened is never emptied.
  Status Open(Env& env, const std::string& area_dir, int16_t n);
  Status WriteLine(std::string_view line) { return out_.WriteLine(line); }
  Status Close() { return out_.Close(); }

 private:
  TextWriter out_;
};

}  // namespace kesto

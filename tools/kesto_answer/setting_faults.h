// What keeps a line from answering at all: a setting of answer.conf whose file or directory
// a call cannot use. They are looked at before anyone is asked to log in, so a broken setting
// never looks like a wrong password: the log names the setting, the path and the system's
// error in one line, and the caller reads kOutOfOrder before the line closes.
#pragma once

#include <string>

#include "kesto_answer/answer_config.h"
#include "kesto_answer/board_paths.h"
#include "kesto_answer/callers_file.h"

namespace kesto {

constexpr char kOutOfOrder[] = "Sorry, this line is out of order.\r\n";

// Empty when the board's drive C:, its USER.CTL and GT.CNF can be read; else the log's text, e.g.
// "board = /srv/bbs: cannot open /srv/bbs: No such file or directory".
std::string BoardFault(const AnswerConfig& config, const BoardPaths& paths);

// Reads the callers file into *file (a missing file is a fault: nobody could log in); empty
// when it could be read, else the log's text. Lines that do not parse are in file->bad_lines.
std::string CallersFault(const AnswerConfig& config, CallersFile* file);

// The text naming the callers file's lines that do not parse, skipped by a log-in and kept as
// they are by kesto-callers; empty when there are none.
std::string BadCallersLines(const std::string& path, const CallersFile& file);

}  // namespace kesto

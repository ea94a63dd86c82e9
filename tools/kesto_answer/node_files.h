// The two files a node's door reads about its call, written before each call:
//
// GT.CNF: the board's own GT.CNF with the node's lines put in: LN (the node), CM 1 (the
// connection is the modem: the door notices a hang-up and its own hang-up ends the call),
// BB and LR (the shared home, where KESTO.CTL and the one USER.CTL are).
//
// GTUSER.BBS, one line: level, first and last name (a one-word name: the word and ";"),
// ANSI or NOANSI (with ",SY" for a sysop), the connection speed, date and time of this call,
// the minutes allowed twice, and the log-on time of this call (HH:MM, the hour padded with a
// blank).
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace kesto {

// The board's GT.CNF text (DOS text: CR LF lines, Ctrl-Z ends it) with every CM, LN, BB and
// LR line replaced by the node's.
std::string NodeHostConfig(std::string_view board_gt_cnf, int node, const std::string& home_dos);

struct DropFileCaller {
  std::string name;  // valid as ValidCallerName says
  char level = 'A';
  bool sysop = false;
  bool ansi = true;
  int speed = 38400;
  int minutes = 60;
};

// The drop file's line (with its CR LF) for a call that began at local time logon.
std::string DropFileLine(const DropFileCaller& caller, const std::tm& logon);

}  // namespace kesto

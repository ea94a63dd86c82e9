/*
 * Builds the texts of a node's two files in memory and returns them as strings. NodeHostConfig
 * copies the board's lines except those NodeKey picks out and appends the node's own; DropFileLine
 * joins the caller's fields and the log-on time into one line.
 */
#include "kesto_answer/node_files.h"

#include <cstdio>

namespace kesto {

namespace {

// "HH:MM", the hour padded with a blank below 10, as boards write clock times there.
std::string Clock(const std::tm& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%2d:%02d", t.tm_hour % 100, t.tm_min % 100);
  return buf;
}

std::string Date(const std::tm& t) {
  char buf[32];
  // tm_mon counts from 0 and tm_year from 1900, so year 124 prints as 24. Adding 100 keeps a year
  // before 1900 from going negative: -1 gives 99.
  std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                (t.tm_year % 100 + 100) % 100);
  return buf;
}

bool NodeKey(std::string_view line) {
  // Only the first two characters count, in capitals; what follows them does not matter.
  const std::string_view key = line.substr(0, 2);
  return key == "CM" || key == "LN" || key == "BB" || key == "LR";
}

}  // namespace

std::string NodeHostConfig(std::string_view board, int node, const std::string& home_dos) {
  std::string out;
  size_t pos = 0;
  while (pos < board.size() && board[pos] != '\x1a') {
    size_t end = pos;
    while (end < board.size() && board[end] != '\r' && board[end] != '\x1a') ++end;
    const std::string_view line = board.substr(pos, end - pos);
    if (!NodeKey(line)) {
      out.append(line);
      out += "\r\n";
    }
    // A line ends at CR, with or without LF after it; an LF alone stays part of the line.
    pos = end;
    if (pos < board.size() && board[pos] == '\r') {
      ++pos;
      if (pos < board.size() && board[pos] == '\n') ++pos;
    }
  }
  out += "LN " + std::to_string(node) + "\r\n";
  out += "CM 1\r\n";
  out += "BB " + home_dos + "\r\n";
  out += "LR " + home_dos + "\r\n";
  return out;
}

std::string DropFileLine(const DropFileCaller& c, const std::tm& logon) {
  const size_t blank = c.name.find(' ');
  const std::string first = c.name.substr(0, blank);
  // "JOHN DOE" gives JOHN and DOE, "JOHN" gives JOHN and ";", so the number of fields stays the
  // same.
  const std::string last = blank == std::string::npos ? ";" : c.name.substr(blank + 1);
  const std::string graphics = std::string(c.ansi ? "ANSI" : "NOANSI") + (c.sysop ? ",SY" : "");
  const std::string minutes = std::to_string(c.minutes);
  return std::string(1, c.level) + " " + first + " " + last + " " + graphics + " " +
         std::to_string(c.speed) + " " + Date(logon) + " " + Clock(logon) + " " + minutes + " " +
         minutes + " " + Clock(logon) + "\r\n";
}

}  // namespace kesto

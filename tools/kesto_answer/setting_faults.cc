/*
 * Tries out the files and directories the settings name and words the first fault found, with an
 * empty string meaning none. Each path is really opened, and a file also read, so the system's own
 * error gets into the text. The board's directory is tried first, then the home and the files in
 * it.
 */
#include "kesto_answer/setting_faults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kesto {

namespace {

// Whether path can be opened and read (a directory cannot be read as a file); *why otherwise.
bool Readable(const std::string& path, bool directory, std::string* why) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *why = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  // Opening can succeed where reading fails, so one byte is really read. An empty file gives 0
  // bytes and passes.
  if (!directory) {
    char byte;
    ssize_t n;
    do {
      n = read(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      *why = "cannot read " + path + ": " + std::strerror(errno);
      ok = false;
    }
  }
  close(fd);
  return ok;
}

}  // namespace

std::string BoardFault(const AnswerConfig& config, const BoardPaths& paths) {
  std::string why;
  if (!Readable(config.board, true, &why)) return "board = " + config.board + ": " + why;
  if (!Readable(paths.home_host, true, &why)) return "home = " + config.home + ": " + why;
  if (!Readable(paths.InHome("USER.CTL"), false, &why)) {
    return "home = " + config.home + ": the board's USER.CTL: " + why;
  }
  if (!Readable(paths.InHome("GT.CNF"), false, &why)) {
    return "home = " + config.home + ": the board's GT.CNF: " + why;
  }
  return "";
}

std::string CallersFault(const AnswerConfig& config, CallersFile* file) {
  std::string why;
  if (!Readable(config.callers, false, &why)) return "callers = " + config.callers + ": " + why;
  std::string error;
  // *file is filled only once the probe above has passed; after a fault there, it is as the caller
  // left it.
  if (!ReadCallersFile(config.callers, false, file, &error)) {
    return "callers = " + config.callers + ": " + error;
  }
  return "";
}

std::string BadCallersLines(const std::string& path, const CallersFile& file) {
  if (file.bad_lines.empty()) return "";
  std::string lines;
  for (size_t i = 0; i < file.bad_lines.size() && i < 10; ++i) {
    lines += (i == 0 ? "" : ", ") + std::to_string(file.bad_lines[i]);
  }
  if (file.bad_lines.size() > 10) lines += ", ...";
  return path + ": line" + (file.bad_lines.size() == 1 ? " " : "s ") + lines +
         " not \"hash name[;key=value]...\"";
}

}  // namespace kesto

/*
 * Sends each log text to standard error as one line, with the local time in front unless the
 * journal reads the stream. The constructor settles that question once, by comparing
 * JOURNAL_STREAM with the file behind the descriptor; Write then builds the line through LogLine
 * and pushes it out.
 */
#include "kesto_answer/call_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "kesto_answer/node_record.h"

namespace kesto {

namespace {

bool ParseUnsigned(std::string_view text, unsigned long long* out) {
  // Twenty digits are as many as the largest 64-bit number has, so longer text is refused before
  // any arithmetic.
  if (text.empty() || text.size() > 20) return false;
  unsigned long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned long long>(c - '0');
  }
  *out = n;
  return true;
}

}  // namespace

bool StreamIsJournal(const char* journal_stream, int fd) {
  if (journal_stream == nullptr) return false;
  const std::string_view text(journal_stream);
  const size_t colon = text.find(':');
  unsigned long long dev = 0, ino = 0;
  if (colon == std::string_view::npos || !ParseUnsigned(text.substr(0, colon), &dev) ||
      !ParseUnsigned(text.substr(colon + 1), &ino)) {
    return false;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0) return false;
  // Both numbers must agree, since an inode number is unique only within its device.
  return static_cast<unsigned long long>(st.st_dev) == dev &&
         static_cast<unsigned long long>(st.st_ino) == ino;
}

std::string LogLine(const std::string& text, bool stamped, std::time_t now) {
  return (stamped ? LocalIsoTime(now) + " " : std::string()) + text + "\n";
}

CallLog::CallLog() : stamped_(!StreamIsJournal(std::getenv("JOURNAL_STREAM"), STDERR_FILENO)) {}

void CallLog::Write(const std::string& text) const {
  const std::string line = LogLine(text, stamped_, std::time(nullptr));
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to say it
    done += static_cast<size_t>(n);
  }
}

}  // namespace kesto

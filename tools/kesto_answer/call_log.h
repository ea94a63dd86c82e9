// kesto-answer's log: one line a call (or a call's failure) on standard error. Each line
// begins with the local date and time, so a log that socat, inetd or sshd's "2>>file" keeps
// says when a call happened; the journal stamps lines itself, so there the text stands alone.
#pragma once

#include <ctime>
#include <string>

namespace kesto {

// Whether fd is the journal's stream: JOURNAL_STREAM (systemd's "device:inode" of the stream
// it connected) names the file fd is open on. A stream merely inherited from a service
// (a child's standard error sent elsewhere) does not match and is stamped.
bool StreamIsJournal(const char* journal_stream, int fd);

// text as one log line: "2027-01-04T10:07:29+00:00 text\n" when stamped.
std::string LogLine(const std::string& text, bool stamped, std::time_t now);

class CallLog {
 public:
  // Stamped unless standard error is the journal.
  CallLog();
  explicit CallLog(bool stamped) : stamped_(stamped) {}

  // Writes text as one line to standard error, whole.
  void Write(const std::string& text) const;
  bool stamped() const { return stamped_; }

 private:
  bool stamped_;
};

}  // namespace kesto

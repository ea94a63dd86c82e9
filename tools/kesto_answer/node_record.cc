/*
 * Turns the note in a node's lock file into text and back, and reads it only while someone holds
 * the lock. The writer puts out one key=value line a field and flattens line breaks in the texts,
 * so the parser can split at each newline and then at the first "=". The held-lock reader asks the
 * kernel about the lock before it looks at the content, so a note left behind by an ended call is
 * not reported.
 */
#include "kesto_answer/node_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace kesto {

namespace {

// Only a text that is a number to its last character passes. "12x" fails but has already put 12
// into *out, which is why the callers set the field back to 0.
bool ParseInt(std::string_view text, int64_t* out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// A value stays on its own line, so no value can add a line of its own.
std::string OneLine(const std::string& value) {
  std::string out;
  for (char c : value) out += (c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

}  // namespace

std::string EncodeNodeCaller(const NodeCaller& who) {
  return "pid=" + std::to_string(who.pid) + "\ncaller=" + OneLine(who.caller) +
         "\nuser=" + std::to_string(who.user) + "\nsince=" + OneLine(who.since) +
         "\naddress=" + OneLine(who.address) + "\nline=" + OneLine(who.line) + "\n";
}

bool ParseNodeCaller(std::string_view text, NodeCaller* who) {
  *who = NodeCaller();
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(0, end);
    // A last line without a newline has nothing after it to skip; end + 1 would then reach past
    // the text.
    text.remove_prefix(end == text.size() ? end : end + 1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    if (key == "pid") {
      if (!ParseInt(value, &who->pid)) who->pid = 0;
    } else if (key == "caller") {
      who->caller = value;
    } else if (key == "user") {
      if (!ParseInt(value, &who->user)) who->user = 0;
    } else if (key == "since") {
      who->since = value;
    } else if (key == "address") {
      who->address = value;
    } else if (key == "line") {
      who->line = value;
    }
  }
  return !who->caller.empty();
}

std::string LocalIsoTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &tm);
  std::string out = stamp;
  // %z gives +0100; ISO 8601's extended form, like the date and time, has the colon.
  if (out.size() >= 5) out.insert(out.size() - 2, ":");
  return out;
}

bool ReadHeldNodeLock(const std::string& path, std::string* text) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  // F_OFD_GETLK takes no lock: it describes a conflicting one in l, or sets l_type to F_UNLCK. The
  // zeroed l_pid is required for it.
  struct flock l{};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  const bool held = fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  text->clear();
  if (held) {
    char buf[1024];
    // The text is a few short lines; more than this is not ours to read.
    while (text->size() < 4096) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text->append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);
  return held;
}

}  // namespace kesto

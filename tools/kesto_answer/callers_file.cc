/*
 * Keeps the callers file in memory as a list of entries, one for each line, so that it can be
 * read, changed and written back in the same order. A line that is a comment, empty or unreadable
 * becomes an entry with an empty hash and its raw text; the empty hash is the mark that keeps it
 * out of lookups and changes. Changes touch only memory until WriteCallersFile puts Text in place
 * of the old file. HashPassword and PasswordMatches make and check the hashes the entries hold.
 */
#include "kesto_answer/callers_file.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "kesto_answer/caller_name.h"

namespace kesto {

namespace {

// The characters allowed leave out the blank, ';' and the line end, which separate fields and
// lines in the file.
bool HashCharacters(std::string_view h) {
  if (h.size() < 4 || h[0] != '$') return false;
  for (char c : h) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '/' || c == '$';
    if (!ok) return false;
  }
  return true;
}

// One ";key=value" of a line, without its ';'.
bool ParseSetting(std::string_view setting, CallersFile::Entry* entry) {
  const size_t eq = setting.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view key = setting.substr(0, eq);
  const std::string_view value = setting.substr(eq + 1);
  if (key == "user") {
    int64_t n = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole value must be a number above 0: "12x" stops before its end and is refused, and 0
    // stands for no user in an entry, so Text would drop it.
    if (r.ec != std::errc() || r.ptr != value.data() + value.size() || n <= 0) return false;
    entry->user = n;
    return true;
  }
  if (key == "charset") {
    if (value != "utf-8" && value != "cp437") return false;
    entry->charset = value;
    return true;
  }
  return false;
}

// A hash of a fixed salt, for names without one: a wrong name costs what a wrong password
// does.
const std::string& DummyHash() {
  static const std::string hash = HashPassword("no such caller");
  return hash;
}

}  // namespace

const CallersFile::Entry* CallersFile::FindEntry(const std::string& name) const {
  for (const Entry& e : entries) {
    if (!e.hash.empty() && e.name == name) return &e;
  }
  return nullptr;
}

const std::string* CallersFile::Find(const std::string& name) const {
  const Entry* e = FindEntry(name);
  return e == nullptr ? nullptr : &e->hash;
}

void CallersFile::Pin(const std::string& name, int64_t user) {
  for (Entry& e : entries) {
    if (!e.hash.empty() && e.name == name) e.user = user;
  }
}

void CallersFile::Set(const std::string& name, const std::string& hash) {
  for (Entry& e : entries) {
    if (!e.hash.empty() && e.name == name) {
      // Only the hash changes here; the entry's user and charset stay.
      e.hash = hash;
      return;
    }
  }
  entries.push_back({hash, name, "", 0, ""});
}

void CallersFile::SetCharset(const std::string& name, const std::string& charset) {
  // A setting needs a line to sit on, so an unknown name first gets one with kNoPassword in place
  // of a hash.
  if (FindEntry(name) == nullptr) Set(name, kNoPassword);
  for (Entry& e : entries) {
    if (!e.hash.empty() && e.name == name) e.charset = charset;
  }
}

bool CallersFile::Remove(const std::string& name) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (!it->hash.empty() && it->name == name) {
      entries.erase(it);
      return true;
    }
  }
  return false;
}

std::string CallersFile::Text() const {
  std::string out;
  for (const Entry& e : entries) {
    if (e.hash.empty()) {
      out += e.text;
    } else {
      out += e.hash + " " + e.name;
      if (e.user != 0) out += ";user=" + std::to_string(e.user);
      if (!e.charset.empty()) out += ";charset=" + e.charset;
    }
    out += '\n';
  }
  return out;
}

bool ParseCallersFile(std::string_view text, CallersFile* out, std::string* error) {
  out->entries.clear();
  out->bad_lines.clear();
  (void)error;
  size_t pos = 0;
  int number = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') {
      out->entries.push_back({"", "", std::string(line), 0, ""});
      continue;
    }
    const size_t blank = line.find(' ');
    const std::string_view hash = line.substr(0, blank);
    std::string_view rest =
        blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    const size_t semicolon = rest.find(';');
    const std::string_view name = rest.substr(0, semicolon);
    CallersFile::Entry entry{std::string(hash), std::string(name), "", 0, ""};
    bool ok = (HashCharacters(hash) || hash == kNoPassword) && ValidCallerName(name);
    // rest keeps its leading ';' on each round: ";user=5;charset=cp437" gives "user=5" and leaves
    // ";charset=cp437". A key given twice takes the later value.
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon);
    while (ok && !rest.empty()) {
      rest.remove_prefix(1);  // the ';'
      const size_t next = rest.find(';');
      ok = ParseSetting(rest.substr(0, next), &entry);
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
    }
    if (!ok) {
      // The line is kept as it was, so a rewrite of the file does not lose it, and its number,
      // counted from 1, goes to bad_lines.
      out->entries.push_back({"", "", std::string(line), 0, ""});
      out->bad_lines.push_back(number);
      continue;
    }
    out->entries.push_back(std::move(entry));
  }
  return true;
}

bool ReadCallersFile(const std::string& path, bool missing_ok, CallersFile* out,
                     std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT && missing_ok) {
      out->entries.clear();
      out->bad_lines.clear();
      return true;
    }
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!ParseCallersFile(text.str(), out, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

// Writes a temporary file beside the target and renames it over the path, so a reader finds either
// the old file or the new one, whole. A failure before the rename leaves the old file as it was.
bool WriteCallersFile(const std::string& path, const CallersFile& file, std::string* error,
                      gid_t new_group) {
  mode_t mode = 0640;
  uid_t owner = static_cast<uid_t>(-1);
  gid_t group = new_group;
  struct stat old{};
  if (stat(path.c_str(), &old) == 0) {
    // Access for others is dropped: an old mode of 0644 becomes 0640.
    mode = old.st_mode & 0660;
    owner = old.st_uid == geteuid() ? static_cast<uid_t>(-1) : old.st_uid;
    group = old.st_gid;
  }
  std::string temp = path + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  // The message takes errno first, since close and unlink may change it.
  auto fail = [&](const char* what) {
    *error = std::string(what) + " " + temp + ": " + std::strerror(errno);
    if (fd >= 0) {
      close(fd);
      unlink(temp.c_str());
    }
    return false;
  };
  if (fd < 0) return fail("cannot create");
  if (fchmod(fd, mode) != 0) return fail("cannot set the mode of");
  // The owner stays where it may (root keeps a sysop's file the sysop's), the group always.
  if (owner != static_cast<uid_t>(-1) && fchown(fd, owner, group) != 0) {
    owner = static_cast<uid_t>(-1);
  }
  if (owner == static_cast<uid_t>(-1) && group != static_cast<gid_t>(-1) &&
      fchown(fd, static_cast<uid_t>(-1), group) != 0) {
    return fail("cannot set the group of");
  }
  const std::string text = file.Text();
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write");
    done += static_cast<size_t>(n);
  }
  // The bytes must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (fsync(fd) != 0) return fail("cannot write");
  // fail is not used from here on, since it would close the descriptor a second time.
  if (close(fd) != 0) {
    *error = "cannot write " + temp + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

std::string HashPassword(const std::string& password) {
  std::unique_ptr<char, void (*)(void*)> salt(crypt_gensalt_ra("$y$", 0, nullptr, 0), &std::free);
  if (!salt) return "";
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char* hash = crypt_r(password.c_str(), salt.get(), &data);
  if (hash == nullptr || hash[0] != '$') return "";
  // hash points into data, so its text is copied into the returned string before data goes out of
  // scope.
  return hash;
}

bool PasswordMatches(const std::string& password, const std::string& hash) {
  const bool usable = HashCharacters(hash);
  // An entry without a real hash still goes through crypt_r, with the dummy as setting; usable
  // then refuses the result at the end, even if the password fits the dummy.
  const std::string& setting = usable ? hash : DummyHash();
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  // The stored hash serves as the setting: it carries the method and the salt, so the right
  // password yields the same text again.
  const char* got = crypt_r(password.c_str(), setting.c_str(), &data);
  if (got == nullptr || got[0] != '$') return false;
  const size_t n = std::strlen(got);
  unsigned char diff = n == setting.size() ? 0 : 1;
  // Differences are gathered over the whole length without an early exit, so the time taken does
  // not tell how many leading characters agreed.
  for (size_t i = 0; i < setting.size(); ++i) {
    diff |= static_cast<unsigned char>(setting[i] ^ (i < n ? got[i] : 0));
  }
  std::memset(&data, 0, sizeof data);
  return usable && diff == 0;
}

}  // namespace kesto

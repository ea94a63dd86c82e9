// The callers file: who may log in over telnet or raw TCP, with a password hash made by the
// system's libcrypt (yescrypt). One caller a line, the hash, one blank, the name as USER.CTL
// spells it, then settings of that caller, each ";key=value" (a name never holds ";"):
//
//   $y$j9T$...$...  JOHN DOE;user=12;charset=utf-8
//   ! WALTER BRIGGS;charset=cp437
//
// The hash "!" is no password: a caller who calls with an ssh key only, kept for a setting.
//
// | key     | value                                                               |
// |---------|---------------------------------------------------------------------|
// | user    | the USER.CTL user number the entry was made for                     |
// | charset | utf-8 or cp437: the caller's terminal; without it, told by the call |
//
// Lines starting with "#" and empty lines are kept as they are; so is a line that does not
// parse (a sysop's slip): it is skipped, and named by its number. The file is rewritten whole
// through a new file renamed over it, so a reader never sees half of it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kesto {

struct CallersFile {
  struct Entry {
    std::string hash;  // empty for a comment or blank line, kept as text; "!": no password
    std::string name;
    std::string text;  // the line as read, for comments and lines that do not parse
    int64_t user = 0;  // 0: not recorded (a line written before user numbers were kept)
    std::string charset;  // "utf-8", "cp437", or empty for auto
  };
  std::vector<Entry> entries;
  std::vector<int> bad_lines;  // numbers (from 1) of the lines that do not parse

  // The hash for name (exact), or nullptr.
  const std::string* Find(const std::string& name) const;
  // name's entry (exact), or nullptr.
  const Entry* FindEntry(const std::string& name) const;
  // Records the board user number name's entry is for (a no-op when name has none).
  void Pin(const std::string& name, int64_t user);
  // Sets name's charset ("" for auto); a name without a line gets one without a password.
  void SetCharset(const std::string& name, const std::string& charset);
  // Adds or replaces name's hash; its settings stay.
  void Set(const std::string& name, const std::string& hash);
  // Sets name's key to value, or removes the key when value is empty; a name not there yet
  // is added without a password.
  void SetField(const std::string& name, const std::string& key, const std::string& value);
  // False when name was not there.
  bool Remove(const std::string& name);
  std::string Text() const;
};

inline constexpr char kNoPassword[] = "!";

// Parses the file's text; a line that is neither a comment nor "hash name[;key=value]..." is
// kept as text and its number put in bad_lines. False only for an unreadable file.
bool ParseCallersFile(std::string_view text, CallersFile* out, std::string* error);

// Reads path; a missing file is an empty one when missing_ok.
bool ReadCallersFile(const std::string& path, bool missing_ok, CallersFile* out,
                     std::string* error);

// Writes the file anew beside path and renames it over path: mode 0640 and group new_group
// (unchanged when -1), or the old file's mode (without any execute or other-users bits),
// owner and group.
bool WriteCallersFile(const std::string& path, const CallersFile& file, std::string* error,
                      gid_t new_group = static_cast<gid_t>(-1));

// A yescrypt hash of password with a fresh salt; empty when libcrypt fails.
std::string HashPassword(const std::string& password);

// Whether password matches hash, comparing the whole hash in constant time. An empty or
// malformed hash matches nothing (but still takes a hashing's time).
bool PasswordMatches(const std::string& password, const std::string& hash);

}  // namespace kesto

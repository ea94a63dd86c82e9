// The callers file: who may log in over telnet or raw TCP, with a password hash made by the
// system's libcrypt (yescrypt). One caller a line, the hash, one blank, the name as USER.CTL
// spells it, then settings of that caller's as ";key=value" (the name never holds ";"):
//
//   $y$j9T$...$...  JOHN DOE
//   $y$j9T$...$...  ANNA SMITH;charset=utf-8
//   ! WALTER BRIGGS;charset=cp437
//
// The hash "!" is no password: a caller who calls with an ssh key only, kept for a setting.
//
// Lines starting with "#" and empty lines are kept as they are. The file is rewritten whole
// through a new file renamed over it, so a reader never sees half of it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kesto {

struct CallersFile {
  struct Entry {
    std::string hash;  // empty for a comment or blank line, kept as text; "!": no password
    std::string name;
    std::string text;  // the line as read, for comments
    std::vector<std::pair<std::string, std::string>> fields;  // key, value, in file order

    // The value of key, or nullptr.
    const std::string* Field(std::string_view key) const;
  };
  std::vector<Entry> entries;

  // The hash for name (exact), or nullptr.
  const std::string* Find(const std::string& name) const;
  // name's line (exact), or nullptr.
  const Entry* FindEntry(const std::string& name) const;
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
// an error.
bool ParseCallersFile(std::string_view text, CallersFile* out, std::string* error);

// Reads path; a missing file is an empty one when missing_ok.
bool ReadCallersFile(const std::string& path, bool missing_ok, CallersFile* out,
                     std::string* error);

// Writes the file anew beside path and renames it over path: mode 0640, or the old file's
// mode (without any execute or other-users bits) and group.
bool WriteCallersFile(const std::string& path, const CallersFile& file, std::string* error);

// A yescrypt hash of password with a fresh salt; empty when libcrypt fails.
std::string HashPassword(const std::string& password);

// Whether password matches hash, comparing the whole hash in constant time. An empty or
// malformed hash matches nothing (but still takes a hashing's time).
bool PasswordMatches(const std::string& password, const std::string& hash);

}  // namespace kesto

/*
 * Searches a file of fixed-length user records from its start. An exact match ends the search at
 * once, while one that differs in letter case is only remembered, as an exact one may still
 * follow.
 */
#include "kesto_answer/user_file.h"

#include <cstdio>
#include <memory>

#include "platform/ascii.h"

namespace kesto {

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace

UserLookup FindBoardUser(const std::string& path, const std::string& name, HostUserRecord* record,
                         std::string* spelling) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rbe"), &std::fclose);
  if (!f) return UserLookup::kUnreadable;
  uint8_t bytes[HostUserRecord::kEncodedLength];
  int folded = 0;
  HostUserRecord candidate;
  std::string candidate_name;
  while (std::fread(bytes, sizeof bytes, 1, f.get()) == 1) {
    HostUserRecord r;
    r.Decode(bytes);
    std::string text;
    if (!r.NameText(&text)) continue;
    if (text == name) {
      *record = r;
      *spelling = text;
      return UserLookup::kFound;
    }
    if (SameIgnoringCase(text, name)) {
      // The first such record is kept and the others only counted: "John Doe" and "JOHN DOE" make
      // "john doe" ambiguous.
      if (folded++ == 0) {
        candidate = r;
        candidate_name = text;
      }
    }
  }
  // A read error comes first, because the unread part could have held an exact match.
  if (std::ferror(f.get())) return UserLookup::kUnreadable;
  if (folded > 1) return UserLookup::kAmbiguous;
  if (folded == 0) return UserLookup::kNotFound;
  *record = candidate;
  *spelling = candidate_name;
  return UserLookup::kFound;
}

}  // namespace kesto

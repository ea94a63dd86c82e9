#include "kesto_answer/caller_name.h"

namespace kesto {

bool ValidCallerName(std::string_view name) {
  if (name.empty() || name.size() > kMaxCallerName) return false;
  int blanks = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == ' ') {
      // One blank between two words: not first, not last, not doubled.
      if (++blanks > 1 || i == 0 || i + 1 == name.size()) return false;
    } else if (c < 0x21 || c > 0x7E || c == ';') {
      return false;
    }
  }
  return true;
}

}  // namespace kesto

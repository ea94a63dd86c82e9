/*
 * Checks a name's bytes without consulting the file system.
 */
#include "tool_support/plain_file_name.h"

namespace kesto {

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  bool only_dots = true;
  for (char ch : name) {
    // Where char is signed, bytes from 80h up would otherwise count as control bytes.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || ch == '/' || ch == '\\' || ch == ':') return false;
    if (ch != '.') only_dots = false;
  }
  return !only_dots;
}

}  // namespace kesto

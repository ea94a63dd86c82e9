/*
 * Splits a message text file into its messages and works out which file a message number falls in.
 */
#include "support/message_texts.h"

#include <algorithm>

namespace kesto {

std::vector<std::pair<char, std::vector<std::string>>> MessagesOfTextFile(
    const std::string& bytes) {
  std::vector<std::pair<char, std::vector<std::string>>> out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find("\r\n", pos);
    // A last line without CR LF still counts; pos then ends up past the end.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    pos = end + 2;
    if (line.size() == 5 && line.starts_with("\x18SOM")) {
      out.push_back({line[4], {}});
    } else if (!out.empty()) {
      out.back().second.push_back(line);
    } else {
      out.push_back({'?', {line}});
    }
  }
  return out;
}

std::string TextFileOf(int n) {
  // Ten messages to a file: 1 to 10 give 00001, 11 gives 00002.
  std::string name = std::to_string((n + 9) / 10);
  name.insert(0, 5 - std::min<size_t>(5, name.size()), '0');
  return "GTMSGS/" + name + ".MES";
}

}  // namespace kesto

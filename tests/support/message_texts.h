// A .MES text file split at its marker lines, as a test reads it back: each message's slot
// digit and its text lines (lines end with CR LF).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kesto {

// (slot digit, lines) per marker; text before the first marker comes as slot '?'.
std::vector<std::pair<char, std::vector<std::string>>> MessagesOfTextFile(
    const std::string& bytes);

// AreaDir's text file name for message n, relative to the area: GTMSGS/<5 digits>.MES.
std::string TextFileOf(int n);

}  // namespace kesto

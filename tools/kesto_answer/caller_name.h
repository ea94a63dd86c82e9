// What a caller's name may be. The name goes into the drop file as two blank-separated fields
// (a one-word name as the word and ";"), is a key of USER.CTL, KESTO.CTL and the callers file,
// and is written to the journal: printable ASCII only, one or two words, at most 30
// characters, no ";". It never becomes a path or a shell word; argv and files carry it.
#pragma once

#include <string>
#include <string_view>

namespace kesto {

constexpr size_t kMaxCallerName = 30;

bool ValidCallerName(std::string_view name);

}  // namespace kesto

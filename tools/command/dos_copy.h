// COPY of one file between DOS paths, as the door's local sessions use it.
#pragma once

#include <string>

#include "platform/env.h"

namespace kesto {

// Copies the file src to dst, both DOS paths read through env. When dst names an existing
// directory the copy keeps the source's name inside it. An existing destination file is
// replaced; a copy of a file onto itself is refused (it would empty the file). A copy that
// fails part-way leaves no destination behind. True when the copy was made; otherwise
// *error says why.
bool DosCopy(Env& env, const std::string& src, const std::string& dst, std::string* error);

}  // namespace kesto

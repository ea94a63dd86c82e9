// A piece of text n times over: the box-drawing rules of the screens.
#pragma once

#include <string>
#include <string_view>

namespace kesto {

inline std::string Repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.append(piece);
  return out;
}

}  // namespace kesto

// A small deterministic generator (SplitMix64): the same seed gives the same sequence on
// every host and compiler, which the standard library's distributions do not promise.
#pragma once

#include <cstdint>

namespace kesto {

class SampleRandom {
 public:
  explicit SampleRandom(uint64_t seed) : state_(seed) {}
  // A generator of its own for one part of the board, so that the content of area k does
  // not depend on how many areas come before or after it.
  SampleRandom(uint64_t seed, uint64_t stream) : state_(seed * 0x9E3779B97F4A7C15ull + stream) {
    Next();
  }

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n); 0 when n is 0.
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }
  // Uniform in [lo, hi].
  int Between(int lo, int hi) {
    return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1)));
  }
  // True with the given chance in percent.
  bool Percent(int chance) { return Below(100) < static_cast<uint32_t>(chance); }

 private:
  uint64_t state_;
};

}  // namespace kesto

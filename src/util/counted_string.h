// A length byte followed by a fixed character area of capacity N (stored width N + 1).
// Values longer than N are cut on assignment; bytes beyond the length carry no meaning and
// are written as 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kesto {

template <size_t N>
class CountedString {
  static_assert(N >= 1 && N <= 255, "a length byte counts at most 255 characters");

 public:
  static constexpr size_t kCapacity = N;
  static constexpr size_t kEncodedLength = N + 1;

  CountedString() = default;
  CountedString(std::string_view v) { Assign(v); }  // NOLINT: implicit by design

  void Assign(std::string_view v) {
    length_ = static_cast<uint8_t>(std::min(v.size(), N));
    std::memmove(chars_, v.data(), length_);  // v may be a view of this string
  }
  CountedString& operator=(std::string_view v) {
    Assign(v);
    return *this;
  }
  // Appends as much of v as still fits.
  void Append(std::string_view v) {
    size_t room = N - length_;
    size_t n = std::min(room, v.size());
    std::memcpy(chars_ + length_, v.data(), n);
    length_ = static_cast<uint8_t>(length_ + n);
  }
  void Clear() { length_ = 0; }

  size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  std::string_view view() const { return std::string_view(chars_, length_); }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }  // NOLINT: implicit by design

  // The first character, which is meaningful even when the length is 0: a prompt's default
  // answer lives there (see InputLine).
  uint8_t first() const { return static_cast<uint8_t>(chars_[0]); }
  void set_first(uint8_t c) { chars_[0] = static_cast<char>(c); }
  void set_length(uint8_t n) { length_ = static_cast<uint8_t>(std::min<size_t>(n, N)); }
  char* data() { return chars_; }

  void Encode(uint8_t* dst) const {
    dst[0] = length_;
    std::memcpy(dst + 1, chars_, length_);
    std::memset(dst + 1 + length_, 0, N - length_);
  }
  // A length byte beyond the capacity (a damaged record) is read as the capacity.
  void Decode(const uint8_t* src) {
    length_ = static_cast<uint8_t>(std::min<size_t>(src[0], N));
    std::memcpy(chars_, src + 1, N);
  }

  friend bool operator==(const CountedString& a, std::string_view b) { return a.view() == b; }

 private:
  uint8_t length_ = 0;
  char chars_[N] = {};
};

}  // namespace kesto

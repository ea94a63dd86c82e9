#include "dsz/zmodem_end.h"

#include <string_view>

namespace kesto {

namespace {
// A hex header: "**", ZDLE, 'B', then the frame type in two hex digits; ZFIN is 8.
constexpr std::string_view kZfinHeader = "**\x18" "B08";
}  // namespace

void ZmodemEndWatch::Feed(const char* data, size_t size) {
  if (ended_) return;
  tail_.append(data, size);
  if (tail_.find(kZfinHeader) != std::string::npos) {
    ended_ = true;
    tail_.clear();
    return;
  }
  if (tail_.size() >= kZfinHeader.size()) tail_.erase(0, tail_.size() - (kZfinHeader.size() - 1));
}

}  // namespace kesto

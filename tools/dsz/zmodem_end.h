// Watches what a Zmodem receiver sends for the sign that the session is over: its own ZFIN
// header. lrzsz's rz answers the sender's ZFIN only after every file of the batch has been
// received to its end and closed, so that header means whatever arrived, arrived whole. The
// sender's "OO" that follows is a courtesy the receiver waits for, nothing more.
#pragma once

#include <cstddef>
#include <string>

namespace kesto {

class ZmodemEndWatch {
 public:
  // Feeds bytes the receiver wrote, in order; a header may be split across calls.
  void Feed(const char* data, size_t size);
  bool ended() const { return ended_; }

 private:
  std::string tail_;  // the last bytes seen, as long as a header's start
  bool ended_ = false;
};

}  // namespace kesto

// A read-only File over bytes held in memory, so the door's text reader can read a reply
// packet taken out of an archive.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace kesto {

class BytesFile : public File {
 public:
  explicit BytesFile(std::string_view bytes) : bytes_(bytes) {}

  Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (offset < bytes_.size()) {
      *got = std::min<size_t>(n, bytes_.size() - static_cast<size_t>(offset));
      std::memcpy(buf, bytes_.data() + offset, *got);
    }
    return Status::Ok();
  }
  Status WriteAt(uint64_t, const void*, size_t) override { return Status::Error(kDosAccessDenied); }
  Status Size(uint64_t* size) override {
    *size = bytes_.size();
    return Status::Ok();
  }
  Status Truncate(uint64_t) override { return Status::Error(kDosAccessDenied); }
  Status Lock() override { return Status::Ok(); }
  Status Unlock() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }

 private:
  std::string_view bytes_;
};

}  // namespace kesto

/*
 * Gathers bytes in one fixed buffer that goes to the file when it is full and more arrives, or at
 * close. A failed write is only remembered, so callers learn of it from Close and need not test
 * each Write.
 */
#include "sample_board/host_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kesto {

HostWriter::~HostWriter() {
  std::string ignored;
  Close(&ignored);
}

bool HostWriter::Create(const std::string& host_path, std::string* error) {
  Close(error);
  path_ = host_path;
  file_ = std::fopen(host_path.c_str(), "wb");
  if (file_ == nullptr) {
    *error = "cannot create " + host_path + ": " + std::strerror(errno);
    return false;
  }
  // Our own buffer is the only one: the stream passes each full buffer straight on.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  buffer_.resize(kBufferBytes);
  used_ = 0;
  written_ = 0;
  failed_ = false;
  return true;
}

void HostWriter::Write(const void* bytes, size_t n) {
  if (file_ == nullptr) {
    failed_ = true;
    return;
  }
  const char* p = static_cast<const char*>(bytes);
  // Counts bytes accepted, even if writing them to the file fails later.
  written_ += n;
  while (n > 0) {
    if (used_ == buffer_.size()) FlushBuffer();
    size_t take = std::min(n, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, p, take);
    used_ += take;
    p += take;
    n -= take;
  }
}

void HostWriter::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n", 2);
}

void HostWriter::FlushBuffer() {
  if (used_ > 0 && !failed_ && std::fwrite(buffer_.data(), 1, used_, file_) != used_) {
    failed_ = true;
  }
  // Emptied even after a failure, or the loop in Write would find no room and never end.
  used_ = 0;
}

bool HostWriter::Close(std::string* error) {
  if (file_ == nullptr) return true;
  FlushBuffer();
  if (std::fclose(file_) != 0) failed_ = true;
  // Cleared even when fclose fails, since the stream is gone; a second Close, as from the
  // destructor, then does nothing.
  file_ = nullptr;
  if (failed_) {
    *error = "cannot write " + path_;
    return false;
  }
  return true;
}

}  // namespace kesto

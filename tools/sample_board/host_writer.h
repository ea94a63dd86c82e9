// A host file written front to back through one large buffer, so that a board of tens of
// thousands of messages costs a few hundred system calls per area and no more memory than
// the buffer, however big the board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

class HostWriter {
 public:
  static constexpr size_t kBufferBytes = 256 * 1024;

  HostWriter() = default;
  ~HostWriter();
  HostWriter(const HostWriter&) = delete;
  HostWriter& operator=(const HostWriter&) = delete;

  // Creates the file, or empties an existing one. False with *error set on failure.
  bool Create(const std::string& host_path, std::string* error);
  bool is_open() const { return file_ != nullptr; }

  void Write(const void* bytes, size_t n);
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  // The text and CR LF.
  void WriteLine(std::string_view text);

  // Writes what is held and closes. False with *error set when any write since Create
  // failed; a closed writer closes again without error.
  bool Close(std::string* error);

  uint64_t bytes_written() const { return written_; }

 private:
  void FlushBuffer();

  std::FILE* file_ = nullptr;
  std::string path_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace kesto

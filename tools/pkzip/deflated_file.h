// A file deflated here and handed to libzip as a member's compressed data, read a piece at a
// time in fixed memory. libzip deflates with zlib's largest hash (memory level 9) and has no
// setting for it; zlib's default (8) takes 3% less time on the door's packets and 7% less on
// a QWK packet's MESSAGES.DAT, whose 128-byte header blocks and blank padding run slow on the
// larger hash, for a size within 0.03% either way.
#pragma once

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

class DeflatedFile {
 public:
  // size and mtime as the file was found; the member takes the bytes read.
  DeflatedFile(std::string path, int level, uint64_t size, std::time_t mtime);
  ~DeflatedFile();
  DeflatedFile(const DeflatedFile&) = delete;
  DeflatedFile& operator=(const DeflatedFile&) = delete;

  // The libzip source; this object must outlive the archive's close.
  zip_source_t* Source(zip_t* za);

 private:
  static zip_int64_t Call(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  zip_int64_t Open();
  zip_int64_t Read(uint8_t* out, size_t len);
  void Close();
  zip_int64_t Stat(zip_stat_t* st) const;
  zip_int64_t Fail(int zip_error, int system_error);

  const std::string path_;
  const int level_;
  const uint64_t found_size_;
  const std::time_t mtime_;
  int fd_ = -1;
  z_stream z_{};
  bool deflating_ = false;
  std::unique_ptr<uint8_t[]> in_;  // while open
  bool in_end_ = false;
  bool done_ = false;
  uint64_t size_ = 0;
  uint64_t comp_size_ = 0;
  uLong crc_ = 0;
  zip_error_t error_;
};

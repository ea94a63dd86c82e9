/*
 * Hands libzip a file's contents already deflated, through a callback source. libzip drives it by
 * commands: open, reads until one returns 0, then close. Stat names deflate as the method, so the
 * bytes are taken as compressed data, and it adds the CRC and final sizes once Read has reached
 * the end of the stream. A failing step stores its cause in error_ and returns -1; libzip then
 * fetches the cause with the error command.
 */
#include "deflated_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr size_t kPiece = 64 * 1024;
constexpr int kMemoryLevel = 8;  // zlib's default
constexpr int kRawDeflate = -15;  // a ZIP member holds deflate data without zlib's wrapper

}  // namespace

DeflatedFile::DeflatedFile(std::string path, int level, uint64_t size, std::time_t mtime)
    : path_(std::move(path)), level_(level), found_size_(size), mtime_(mtime) {
  zip_error_init(&error_);
}

DeflatedFile::~DeflatedFile() {
  Close();
  zip_error_fini(&error_);
}

zip_source_t* DeflatedFile::Source(zip_t* za) { return zip_source_function(za, &Call, this); }

zip_int64_t DeflatedFile::Call(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* f = static_cast<DeflatedFile*>(self);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      return f->Open();
    case ZIP_SOURCE_READ:
      return f->Read(static_cast<uint8_t*>(data), static_cast<size_t>(len));
    case ZIP_SOURCE_CLOSE:
      f->Close();
      return 0;
    case ZIP_SOURCE_STAT:
      if (len < sizeof(zip_stat_t)) return f->Fail(ZIP_ER_INVAL, 0);
      return f->Stat(static_cast<zip_stat_t*>(data));
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&f->error_, data, len);
    case ZIP_SOURCE_FREE:
      return 0;  // the object is the caller's
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default:
      return f->Fail(ZIP_ER_OPNOTSUPP, 0);
  }
}

zip_int64_t DeflatedFile::Fail(int zip_error, int system_error) {
  zip_error_set(&error_, zip_error, system_error);
  return -1;
}

zip_int64_t DeflatedFile::Open() {
  // Lets the source be opened again from the start. It also zeroes z_, which deflateInit2 needs:
  // null allocator fields select zlib's own.
  Close();
  do {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return Fail(ZIP_ER_OPEN, errno);
  if (deflateInit2(&z_, level_, Z_DEFLATED, kRawDeflate, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    Close();
    return Fail(ZIP_ER_MEMORY, 0);
  }
  deflating_ = true;
  in_ = std::make_unique<uint8_t[]>(kPiece);
  in_end_ = done_ = false;
  size_ = comp_size_ = 0;
  crc_ = crc32(0L, Z_NULL, 0);
  return 0;
}

zip_int64_t DeflatedFile::Read(uint8_t* out, size_t len) {
  if (!deflating_) return Fail(ZIP_ER_INTERNAL, 0);
  z_.next_out = out;
  // The cap also keeps a 64-bit length within zlib's uInt.
  z_.avail_out = static_cast<uInt>(len > kPiece ? kPiece : len);
  const uInt room = z_.avail_out;
  // Deflate can take in much input before it puts anything out. The loop goes on until the buffer
  // is full or the stream has ended, because returning 0 early would look like the end of the
  // data.
  while (z_.avail_out > 0 && !done_) {
    if (z_.avail_in == 0 && !in_end_) {
      ssize_t n = 0;
      do {
        n = ::read(fd_, in_.get(), kPiece);
      } while (n < 0 && errno == EINTR);
      if (n < 0) return Fail(ZIP_ER_READ, errno);
      if (n == 0) in_end_ = true;
      // At the end of the file n is 0, which leaves the CRC and the size as they are.
      crc_ = crc32(crc_, in_.get(), static_cast<uInt>(n));
      size_ += static_cast<uint64_t>(n);
      z_.next_in = in_.get();
      z_.avail_in = static_cast<uInt>(n);
    }
    // Once the input has ended, Z_FINISH is repeated, over several Read calls if need be, until
    // zlib reports Z_STREAM_END.
    const int r = deflate(&z_, in_end_ ? Z_FINISH : Z_NO_FLUSH);
    if (r == Z_STREAM_END) {
      done_ = true;
      comp_size_ = z_.total_out;
    } else if (r != Z_OK && r != Z_BUF_ERROR) {
      return Fail(ZIP_ER_INTERNAL, 0);
    }
  }
  return static_cast<zip_int64_t>(room - z_.avail_out);
}

// Can be called at any time, even twice. It leaves done_, the sizes and the CRC alone, so Stat can
// still report them after closing; Open resets them.
void DeflatedFile::Close() {
  if (deflating_) deflateEnd(&z_);
  deflating_ = false;
  z_ = z_stream{};
  in_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Until done_ is set, the size is the one given to the constructor, and the CRC and compressed
// size are not marked valid.
zip_int64_t DeflatedFile::Stat(zip_stat_t* st) const {
  zip_stat_init(st);
  st->valid = ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME | ZIP_STAT_SIZE;
  st->comp_method = ZIP_CM_DEFLATE;
  st->mtime = mtime_;
  st->size = found_size_;
  if (done_) {
    // What was read and written, once all of it was.
    st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
    st->size = size_;
    st->crc = static_cast<zip_uint32_t>(crc_);
    st->comp_size = comp_size_;
  }
  return sizeof(zip_stat_t);
}

#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix_error.h"

namespace kesto {

namespace {

class PosixFile : public File {
 public:
  PosixFile(int fd, bool writable, int64_t size_at_open)
      : fd_(fd), writable_(writable), size_at_open_(size_at_open) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (fd_ < 0) return Status::Error(kDosFileNotOpen);
    char* p = static_cast<char*>(buf);
    while (*got < n) {
      const size_t asked = n - *got;
      ssize_t r = ::pread(fd_, p + *got, asked, static_cast<off_t>(offset + *got));
      if (r < 0) {
        if (errno == EINTR) continue;
        return Status::Error(DosErrorFromErrno(errno, kDosReadError));
      }
      *got += static_cast<size_t>(r);
      // Only the end of a regular file reads short: no second call to learn it.
      if (static_cast<size_t>(r) < asked) break;
    }
    return Status::Ok();
  }

  Status WriteAt(uint64_t offset, const void* buf, size_t n) override {
    if (fd_ < 0) return Status::Error(kDosFileNotOpen);
    if (!writable_) return Status::Error(kDosAccessDenied);
    size_at_open_ = -1;
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return Status::Error(DosErrorFromErrno(errno, kDosWriteError));
      }
      if (w == 0) return Status::Error(kDosWriteError);
      done += static_cast<size_t>(w);
    }
    return Status::Ok();
  }

  Status Size(uint64_t* size) override {
    if (fd_ < 0) return Status::Error(kDosFileNotOpen);
    // The open has just looked: a measure right after it needs no second look.
    if (size_at_open_ >= 0) {
      *size = static_cast<uint64_t>(size_at_open_);
      size_at_open_ = -1;
      return Status::Ok();
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Status::Error(DosErrorFromErrno(errno, kDosReadError));
    *size = static_cast<uint64_t>(st.st_size);
    return Status::Ok();
  }

  Status Truncate(uint64_t size) override {
    if (fd_ < 0) return Status::Error(kDosFileNotOpen);
    if (!writable_) return Status::Error(kDosAccessDenied);
    size_at_open_ = -1;
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return Status::Error(DosErrorFromErrno(errno, kDosWriteError));
    }
    return Status::Ok();
  }

  Status Lock() override { return SetLock(F_WRLCK); }
  Status Unlock() override { return SetLock(F_UNLCK); }
  Status TryLock(bool* busy) override { return SetLock(F_WRLCK, busy); }

  Status Close() override {
    if (fd_ < 0) return Status::Error(kDosFileNotOpen);
    int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor even when close reports EINTR; never retry.
    if (::close(fd) != 0 && errno != EINTR) {
      return Status::Error(DosErrorFromErrno(errno, kDosWriteError));
    }
    return Status::Ok();
  }

 private:
  // Whole-file lock owned by this open file description, so that two opens of one file in
  // the same process exclude each other and closing another descriptor keeps it. Kernels
  // without such locks get process-owned locks, which two nodes still respect.
  // busy given: do not wait; *busy tells whether another holder has the lock.
  Status SetLock(short type, bool* busy = nullptr) {
    if (busy) *busy = false;
    if (fd_ < 0) return Status::Error(kDosFileNotOpen);
    if (!writable_) return Status::Error(kDosAccessDenied);
    for (;;) {
      struct flock fl;
      std::memset(&fl, 0, sizeof fl);
      fl.l_type = type;
      fl.l_whence = SEEK_SET;
      fl.l_start = 0;
      fl.l_len = 0;  // to the end, however far the file grows
      const int plain = busy ? F_SETLK : F_SETLKW;
      int cmd = plain;
#if defined(F_OFD_SETLKW) && defined(F_OFD_SETLK)
      if (ofd_locks_) cmd = busy ? F_OFD_SETLK : F_OFD_SETLKW;
#endif
      if (::fcntl(fd_, cmd, &fl) == 0) return Status::Ok();
      if (errno == EINTR) continue;
      if (busy && (errno == EAGAIN || errno == EACCES)) {
        *busy = true;
        return Status::Ok();
      }
      if (errno == EINVAL && cmd != plain) {
        ofd_locks_ = false;
        continue;
      }
      return Status::Error(DosErrorFromErrno(errno, kDosAccessDenied));
    }
  }

  int fd_;
  bool writable_;
  int64_t size_at_open_;
  bool ofd_locks_ = true;
};

}  // namespace

std::unique_ptr<File> NewPosixFile(int fd, bool writable, int64_t size_at_open) {
  return std::make_unique<PosixFile>(fd, writable, size_at_open);
}

}  // namespace kesto

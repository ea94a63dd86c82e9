#include "kesto_answer/node_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kesto {

namespace {

int OpenLockFile(const std::string& path) {
  int fd;
  // A network file system's client that still remembers the file as missing reports EEXIST
  // when another machine made it meanwhile (GlusterFS on its defaults): it is there now.
  int tries = 0;
  do {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0640);
  } while (fd < 0 && (errno == EINTR || (errno == EEXIST && ++tries < 10)));
  return fd;
}

// An open file description lock on the whole file: shared by a door that inherits the
// descriptor, dropped when the last descriptor of it closes.
struct flock WholeFile(short type) {
  struct flock l{};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  return l;
}

bool LockNow(int fd) {
  struct flock l = WholeFile(F_WRLCK);
  int r;
  do {
    r = fcntl(fd, F_OFD_SETLK, &l);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

}  // namespace

bool NodeLock::Take(int node, const std::string& path, std::string* error) {
  error->clear();
  Release();
  const int fd = OpenLockFile(path);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!LockNow(fd)) {
    const int e = errno;
    close(fd);
    if (e != EAGAIN && e != EACCES) *error = "cannot lock " + path + ": " + std::strerror(e);
    return false;
  }
  node_ = node;
  fd_ = fd;
  // Who holds it, for a sysop looking: the pid of the call, until Describe says more.
  NodeCaller who;
  who.pid = getpid();
  WriteNote(EncodeNodeCaller(who));
  return true;
}

void NodeLock::Describe(const NodeCaller& who) {
  if (fd_ >= 0) WriteNote(EncodeNodeCaller(who));
}

void NodeLock::WriteNote(const std::string& text) {
  if (ftruncate(fd_, 0) != 0 || pwrite(fd_, text.data(), text.size(), 0) < 0) {
    // Only a note: the lock itself is what counts.
  }
}

void NodeLock::Release() {
  if (fd_ < 0) return;
  if (ftruncate(fd_, 0) != 0) {
    // The note goes stale; the lock is given back all the same.
  }
  close(fd_);
  fd_ = -1;
  node_ = 0;
}

bool NodeLockFree(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return true;
  // A test only: the lock is never taken here, so a call arriving now is not turned away.
  struct flock l = WholeFile(F_WRLCK);
  const bool free = fcntl(fd, F_OFD_GETLK, &l) != 0 || l.l_type == F_UNLCK;
  close(fd);
  return free;
}

}  // namespace kesto

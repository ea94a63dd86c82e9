// An open host file behind the File interface.
#pragma once

#include <memory>

#include "platform/file.h"

namespace kesto {

// Takes ownership of fd. A file opened read-only refuses writes, truncation and the
// exclusive lock with 5 (access denied), as a DOS read-only handle does. After Close every
// call gives 103 (file not open).
// size_at_open: the size the opener has just measured, or -1; the first Size answers with it.
std::unique_ptr<File> NewPosixFile(int fd, bool writable, int64_t size_at_open = -1);

}  // namespace kesto

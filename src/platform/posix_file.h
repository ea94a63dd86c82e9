// An open host file behind the File interface.
#pragma once

#include <memory>

#include "platform/file.h"

namespace kesto {

// Takes ownership of fd. A file opened read-only refuses writes, truncation and the
// exclusive lock with 5 (access denied), as a DOS read-only handle does. After Close every
// call gives 103 (file not open).
std::unique_ptr<File> NewPosixFile(int fd, bool writable);

}  // namespace kesto

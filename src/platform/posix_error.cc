/*
 * Groups host error values under shared DOS numbers, working only from the value passed in and
 * never reading errno itself.
 */
#include "platform/posix_error.h"

#include <cerrno>

#include "platform/status.h"

namespace kesto {

uint16_t DosErrorFromErrno(int err, uint16_t otherwise) {
  switch (err) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    // Conflicts with what already exists count as denial too, not just missing permissions.
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosNotEnoughMemory;
    // The caller's fallback is ignored here: ENOSPC with otherwise 5 still gives 101.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosWriteError;
    default:
      return otherwise;
  }
}

}  // namespace kesto

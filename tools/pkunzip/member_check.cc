#include "pkunzip/member_check.h"

#include "tool_support/plain_file_name.h"

namespace kesto {
namespace {

// The file type bits of a Unix mode as ZIP tools store it in the upper half of the external
// attributes.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixRegular = 0100000;
// MS-DOS attribute bits in the low byte.
constexpr uint32_t kDosVolumeLabel = 0x08;
constexpr uint32_t kDosDirectory = 0x10;

}  // namespace

std::string RefusalReason(zip_t* za, zip_uint64_t index, std::string* name) {
  const char* stored = zip_get_name(za, index, ZIP_FL_ENC_RAW);
  if (stored == nullptr) return "unreadable name";
  *name = stored;
  if (!IsPlainFileName(*name)) return "not a plain file name";

  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) {
    return "unreadable attributes";
  }
  if (opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_OS_X) {
    const uint32_t type = (attributes >> 16) & kUnixTypeMask;
    // A type of 0 carries no claim; the name check has already ruled out directories.
    if (type != 0 && type != kUnixRegular) return "not a regular file";
  }
  if (attributes & (kDosDirectory | kDosVolumeLabel)) return "not a regular file";

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, index, 0, &st) != 0) return "unreadable entry";
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
    return "encrypted";
  }
  if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxExtractBytes) return "too large";
  return "";
}

}  // namespace kesto

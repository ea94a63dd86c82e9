// The group the calls run as (kesto@.service's Group=, made by the package): the callers file
// belongs to it, so the service can read the file whoever wrote it.
#pragma once

#include <sys/types.h>

namespace kesto {

constexpr char kServiceGroup[] = "kesto";

// The group's id, or -1 when the system has no such group (a build run from its tree).
gid_t ServiceGroupId();

}  // namespace kesto

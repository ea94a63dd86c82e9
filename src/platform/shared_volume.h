// Whether a host directory lies on a shared volume whose client here could hand a node a
// stale end of a file: a GlusterFS mount whose client caches file sizes (md-cache, the
// volume's performance.stat-prefetch), holds writes back (performance.write-behind), or lets
// the kernel keep attributes and entries (the mount's attribute-, entry- and
// negative-timeout above 0). Two machines appending to one file under a lock then write
// over each other's records.
#pragma once

#include <string>

namespace kesto {

// Empty when nothing says the directory is unsafe to append in (any other file system);
// else what is wrong, in the sysop's words.
std::string SharedVolumeHazard(const std::string& host_dir);

}  // namespace kesto

/*
 * Copies one file by opening the source, settling the destination's final name, ruling out a
 * self-copy, and only then creating the destination and streaming bytes across. Both paths go
 * through env, while std::filesystem inspects their host forms. Once the source is open, each
 * early return closes it first.
 */
#include "command/dos_copy.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace kesto {
namespace {

namespace fs = std::filesystem;

Status CopyContents(File& in, File& out) {
  std::vector<char> buffer(64 * 1024);
  uint64_t offset = 0;
  for (;;) {
    size_t got = 0;
    // Short reads are fine, since offset advances by what was got: 100,000 bytes may go as 65,536,
    // then 34,464, then a zero-length read that ends the loop.
    Status s = in.ReadAt(offset, buffer.data(), buffer.size(), &got);
    if (!s.ok()) return s;
    if (got == 0) return Status::Ok();
    s = out.WriteAt(offset, buffer.data(), got);
    if (!s.ok()) return s;
    offset += got;
  }
}

}  // namespace

bool DosCopy(Env& env, const std::string& src, const std::string& dst, std::string* error) {
  std::unique_ptr<File> in;
  if (!env.OpenFile(src, OpenMode::kRead, &in).ok()) {
    *error = "File not found - " + src;
    return false;
  }
  const fs::path src_host = env.HostPath(src);
  std::string target = dst;
  std::error_code ec;
  if (fs::is_directory(fs::path(env.HostPath(dst)), ec)) {
    // A separator is added only where needed: "C:\UP" gains one, but "C:" does not, because "C:\"
    // would mean the root.
    const char last = dst.empty() ? '\\' : dst.back();
    target = dst + (last == '\\' || last == '/' || last == ':' ? "" : "\\") +
             src_host.filename().string();
  }
  const fs::path dst_host = env.HostPath(target);
  if (fs::exists(dst_host, ec) && fs::equivalent(src_host, dst_host, ec)) {
    *error = "File cannot be copied onto itself";
    IgnoreStatus(in->Close());
    return false;
  }
  std::unique_ptr<File> out;
  if (!env.OpenFile(target, OpenMode::kCreate, &out).ok()) {
    *error = "Cannot create " + target;
    IgnoreStatus(in->Close());
    return false;
  }
  Status copied = CopyContents(*in, *out);
  // Closed before the verdict, as a failed close also counts as a failed copy and deletes the
  // target.
  Status closed = out->Close();
  IgnoreStatus(in->Close());
  if (!copied.ok() || !closed.ok()) {
    IgnoreStatus(env.DeleteFile(target));
    *error = "Cannot write " + target + " (DOS error " +
             std::to_string(!copied.ok() ? copied.code() : closed.code()) + ")";
    return false;
  }
  return true;
}

}  // namespace kesto

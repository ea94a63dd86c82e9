/*
 * Resolves a name to a directory entry and renames a finished file over it, and makes randomly
 * named temporary files and directories. PlaceFile takes its target from TargetInDirectory, so an
 * entry differing only in ASCII case is replaced under its existing spelling. Both creators draw
 * names from RandomLetters and retry when creation fails.
 */
#include "tool_support/place_file.h"

#include <random>
#include <system_error>
#include "platform/ascii.h"

namespace kesto {
namespace {

std::string RandomLetters(size_t n) {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Both bounds are inclusive: the array holds 36 characters plus the NUL, 37 - 2 = 35, the last
  // character's index.
  std::uniform_int_distribution<size_t> pick(0, sizeof(kLetters) - 2);
  std::string s;
  for (size_t i = 0; i < n; ++i) s += kLetters[pick(rng)];
  return s;
}

}  // namespace

std::filesystem::path TargetInDirectory(const std::filesystem::path& dir,
                                        const std::string& name) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as an exact match.
  if (std::filesystem::exists(std::filesystem::symlink_status(dir / name, ec))) {
    return dir / name;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string entry_name = entry.path().filename().string();
    if (AsciiEqualIgnoringCase(entry_name, name)) return entry.path();
  }
  return dir / name;
}

std::FILE* CreateTemporaryFile(const std::filesystem::path& dir, const std::string& prefix,
                               std::filesystem::path* path) {
  // The cap ends the loop when dir itself is unusable, since that failure looks like a taken name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = dir / (prefix + RandomLetters(12) + ".tmp");
    // "x": fails when the name exists in any form, a dangling symlink included.
    std::FILE* f = std::fopen(candidate.c_str(), "wbx");
    if (f != nullptr) {
      *path = candidate;
      return f;
    }
  }
  return nullptr;
}

bool CreatePrivateDirectory(const std::filesystem::path& dir, const std::string& prefix,
                            std::filesystem::path* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = dir / (prefix + RandomLetters(12));
    std::error_code ec;
    // create_directory reports false for an existing entry, so a planted name is never
    // taken over.
    if (std::filesystem::create_directory(candidate, ec)) {
      // The mode at creation depends on the umask; replace sets exactly owner rwx.
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
      if (ec) {
        std::filesystem::remove(candidate, ec);
        return false;
      }
      *path = candidate;
      return true;
    }
  }
  return false;
}

bool PlaceFile(const std::filesystem::path& from, const std::filesystem::path& dir,
               const std::string& name, std::string* error) {
  const std::filesystem::path target = TargetInDirectory(dir, name);
  std::error_code ec;
  // A symlink to a directory passes this test, and the rename replaces the link itself.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(target, ec))) {
    *error = "a directory of that name is in the way";
    return false;
  }
  std::filesystem::rename(from, target, ec);
  if (ec) {
    *error = ec.message();
    return false;
  }
  return true;
}

}  // namespace kesto

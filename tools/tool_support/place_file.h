// Putting a finished file into place under a plain name: the file is written elsewhere first
// (a temporary name in the same directory), then renamed over the target in one step, so a
// reader never sees half a file and an existing symlink of that name is replaced, never
// followed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace kesto {

// The entry of dir that a file called name replaces: an exact match, else the first entry
// matching in any ASCII letter case (as DOS sees names), else name itself.
std::filesystem::path TargetInDirectory(const std::filesystem::path& dir,
                                        const std::string& name);

// Creates a new file with a fresh unused name starting with prefix in dir, exclusively (an
// existing entry of that name, symlinks included, is never opened). Returns the open stream
// and sets *path, or nullptr.
std::FILE* CreateTemporaryFile(const std::filesystem::path& dir, const std::string& prefix,
                               std::filesystem::path* path);

// Creates a fresh directory only the owner can enter, named prefix + random letters, in dir.
bool CreatePrivateDirectory(const std::filesystem::path& dir, const std::string& prefix,
                            std::filesystem::path* path);

// Renames from over the entry of dir that name replaces. The target must not be a directory.
// On failure from is left where it was and *error says why.
bool PlaceFile(const std::filesystem::path& from, const std::filesystem::path& dir,
               const std::string& name, std::string* error);

}  // namespace kesto

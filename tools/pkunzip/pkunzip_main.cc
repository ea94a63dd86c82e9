// pkunzip -O ARCHIVE
//
// Extracts every member of ARCHIVE into the current directory, replacing files of the same
// name. The archive comes from a caller, so only plain file names that are regular files are
// written (see member_check.h); each member goes to a temporary file first and is renamed
// into place when complete, so a symlink planted under a member's name is replaced, not
// followed. Sizes are counted while decompressing, whatever the headers claim. Refused
// members are skipped and the others still extracted. Switches (letters after "-") are
// accepted and change nothing: the door's "-O" means overwrite, which is what happens anyway.
// Never reads standard input. Exit 0 when everything was extracted; 1 when something was
// refused or failed, with one line per problem on standard error.
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pkunzip/member_check.h"
#include "tool_support/place_file.h"

namespace {

using kesto::kMaxExtractBytes;

void Complain(const std::string& archive, const std::string& message) {
  std::fprintf(stderr, "pkunzip: %s: %s\n", archive.c_str(), message.c_str());
}

// Streams member index into a temporary file and renames it into place. *total counts the
// bytes written by all members so far.
std::string ExtractMember(zip_t* za, zip_uint64_t index, const std::string& name,
                          uint64_t* total) {
  const std::filesystem::path here = ".";
  std::filesystem::path temp;
  std::FILE* out = kesto::CreateTemporaryFile(here, ".pkunzip-", &temp);
  if (out == nullptr) return "cannot create a temporary file";
  zip_file_t* in = zip_fopen_index(za, index, 0);
  std::string error;
  if (in == nullptr) {
    error = std::string("cannot read: ") + zip_strerror(za);
  } else {
    std::vector<char> buffer(64 * 1024);
    uint64_t written = 0;
    for (;;) {
      const zip_int64_t got = zip_fread(in, buffer.data(), buffer.size());
      if (got < 0) {
        error = std::string("damaged: ") + zip_file_strerror(in);
        break;
      }
      if (got == 0) break;
      written += static_cast<uint64_t>(got);
      if (written > kMaxExtractBytes || *total + written > kMaxExtractBytes) {
        error = "too large";
        break;
      }
      if (std::fwrite(buffer.data(), 1, static_cast<size_t>(got), out) !=
          static_cast<size_t>(got)) {
        error = "write error";
        break;
      }
    }
    zip_fclose(in);
    if (error.empty()) *total += written;
  }
  if (std::fclose(out) != 0 && error.empty()) error = "write error";
  if (error.empty() && !kesto::PlaceFile(temp, here, name, &error)) {
    error = "cannot put in place: " + error;
  }
  if (!error.empty()) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
  }
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  size_t i = 0;
  while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') ++i;
  if (args.size() - i != 1) {
    std::fprintf(stderr, "pkunzip: usage: pkunzip -O ARCHIVE\n");
    return 1;
  }
  const std::string archive = args[i];

  int open_error = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &open_error);
  if (za == nullptr) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, open_error);
    Complain(archive, zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return 1;
  }
  bool all_well = true;
  uint64_t total = 0;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t k = 0; k < count; ++k) {
    const zip_uint64_t index = static_cast<zip_uint64_t>(k);
    std::string name;
    std::string problem = kesto::RefusalReason(za, index, &name);
    if (problem.empty()) problem = ExtractMember(za, index, name, &total);
    if (!problem.empty()) {
      Complain(archive, "member " + std::to_string(k + 1) + " \"" + name + "\" " + problem);
      all_well = false;
    }
  }
  zip_discard(za);
  return all_well ? 0 : 1;
}

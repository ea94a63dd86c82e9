// pkzip -A -O ARCHIVE FILE...
//
// Puts each FILE into the ZIP archive ARCHIVE, creating it or adding to it; a member of the
// same name is replaced. Members are deflated and named by the plain file name, without any
// directory. Switches are letters after "-" in either case: A (add) and O (archive date) are
// what the door gives and need nothing more here. Never reads standard input. Exit 0 on
// success; otherwise 1 and one line on standard error (standard output is the caller's line).
#include <malloc.h>
#include <sys/stat.h>
#include <zip.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "deflated_file.h"

namespace {

// Deflate's level 6: on mail text it costs about 1% more bytes than level 9 and takes about
// half the time (README, "The programs shipped in place of the DOS ones").
constexpr int kDeflateLevel = 6;
// QWK index members (.NDX, five-byte records of block numbers) go at level 1: on the 16 of a
// 20-area packet level 6 saved 160 bytes and took 0.15 ms each for it. Every other member,
// the door's own packets among them, is compressed as before.
constexpr int kIndexLevel = 1;

bool IndexMember(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == ".NDX";
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "pkzip: %s\n", message.c_str());
  return 1;
}

bool KnownSwitches(const std::string& arg) {
  for (size_t i = 1; i < arg.size(); ++i) {
    const char c = arg[i];
    if (c != 'a' && c != 'A' && c != 'o' && c != 'O') return false;
  }
  return arg.size() > 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Each member's deflate state is about 270 KB, above glibc's mmap threshold: kept in the
  // heap it is reused by the next member instead of mapped and faulted in afresh.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
  std::vector<std::string> args(argv + 1, argv + argc);
  size_t i = 0;
  while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') {
    if (!KnownSwitches(args[i])) return Fail("unknown switch " + args[i]);
    ++i;
  }
  if (args.size() - i < 2) return Fail("usage: pkzip -A -O ARCHIVE FILE...");
  const std::string archive = args[i++];

  // Every file must be there before the archive is touched, so a missing one changes nothing.
  for (size_t k = i; k < args.size(); ++k) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(args[k], ec)) {
      return Fail("no such file: " + args[k]);
    }
  }

  int error = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_CREATE, &error);
  if (za == nullptr) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    std::string message = "cannot open " + archive + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return Fail(message);
  }
  // The members' sources, read while the archive is written at its close.
  std::vector<std::unique_ptr<DeflatedFile>> files;
  for (; i < args.size(); ++i) {
    const std::string& path = args[i];
    const std::string name = std::filesystem::path(path).filename().string();
    struct stat found {};
    if (::stat(path.c_str(), &found) != 0) {
      zip_discard(za);
      return Fail("cannot read " + path);
    }
    const int level = IndexMember(name) ? kIndexLevel : kDeflateLevel;
    files.push_back(std::make_unique<DeflatedFile>(
        path, level, static_cast<uint64_t>(found.st_size), found.st_mtime));
    zip_source_t* source = files.back()->Source(za);
    if (source == nullptr) {
      std::string message = "cannot read " + path + ": " + zip_strerror(za);
      zip_discard(za);
      return Fail(message);
    }
    const zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_OVERWRITE);
    if (index < 0) {
      std::string message = "cannot add " + path + ": " + zip_strerror(za);
      zip_source_free(source);
      zip_discard(za);
      return Fail(message);
    }
    // As a file source marks it: made on Unix, with the file's mode.
    if (zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(found.st_mode) << 16) != 0) {
      std::string message = "cannot add " + path + ": " + zip_strerror(za);
      zip_discard(za);
      return Fail(message);
    }
  }
  // The archive is written (to a temporary file renamed over it) only here.
  if (zip_close(za) != 0) {
    std::string message = "cannot write " + archive + ": " + zip_strerror(za);
    zip_discard(za);
    return Fail(message);
  }
  return 0;
}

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
// refused or failed, with one line per problem on standard error (the first kMaxComplaints,
// then one line for the rest).
//
// The work is linear in the members: every member is checked in one pass over the archive's
// directory before anything is written, and the current directory is read once, not once a
// member, to find the names a member replaces in another letter case.
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "pkunzip/member_check.h"
#include "platform/ascii.h"
#include "tool_support/place_file.h"

namespace {

using kesto::kMaxExtractBytes;

constexpr int kMaxComplaints = 20;

class Complaints {
 public:
  explicit Complaints(std::string archive) : archive_(std::move(archive)) {}
  ~Complaints() {
    if (count_ > kMaxComplaints) {
      std::fprintf(stderr, "pkunzip: %s: %d more problems\n", archive_.c_str(),
                   count_ - kMaxComplaints);
    }
  }
  void Add(const std::string& message) {
    if (++count_ <= kMaxComplaints) {
      std::fprintf(stderr, "pkunzip: %s: %s\n", archive_.c_str(), message.c_str());
    }
  }
  bool any() const { return count_ > 0; }

 private:
  std::string archive_;
  int count_ = 0;
};

// The names of the current directory, read once: which entry a member called name replaces.
// An exact match wins, else the first entry in byte order that matches in any ASCII letter
// case (as DOS sees names), else name itself.
class DirectoryNames {
 public:
  explicit DirectoryNames(const std::filesystem::path& dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      Add(entry.path().filename().string());
    }
  }
  std::string Target(const std::string& name) const {
    if (exact_.count(name) != 0) return name;
    auto it = by_upper_.find(kesto::AsciiUpper(name));
    return it == by_upper_.end() ? name : it->second;
  }
  void Add(const std::string& name) {
    exact_.insert(name);
    auto [it, added] = by_upper_.emplace(kesto::AsciiUpper(name), name);
    if (!added && name < it->second) it->second = name;
  }

 private:
  std::set<std::string> exact_;
  std::map<std::string, std::string> by_upper_;
};

// Streams member index into a temporary file and renames it into place. *charged counts
// what all members so far weigh against kMaxExtractBytes (kesto::ChargedBytes).
std::string ExtractMember(zip_t* za, zip_uint64_t index, const std::string& name,
                          DirectoryNames* names, uint64_t* charged) {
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
      if (written > kMaxExtractBytes ||
          *charged + kesto::ChargedBytes(written) > kMaxExtractBytes) {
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
    // An empty member weighs its block too.
    if (error.empty() && *charged + kesto::ChargedBytes(written) > kMaxExtractBytes) {
      error = "too large";
    }
    if (error.empty()) *charged += kesto::ChargedBytes(written);
  }
  if (std::fclose(out) != 0 && error.empty()) error = "write error";
  if (error.empty()) {
    const std::string target = names->Target(name);
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(here / target, ec))) {
      error = "cannot put in place: a directory of that name is in the way";
    } else {
      std::filesystem::rename(temp, here / target, ec);
      if (ec) {
        error = "cannot put in place: " + ec.message();
      } else {
        names->Add(target);
      }
    }
  }
  if (!error.empty()) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
  }
  return error;
}

struct Accepted {
  zip_uint64_t index;
  std::string name;
};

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
  Complaints complaints(archive);

  int open_error = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &open_error);
  if (za == nullptr) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, open_error);
    complaints.Add(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return 1;
  }

  // Every member checked before anything is written.
  std::vector<Accepted> accepted;
  uint64_t over_count = 0;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t k = 0; k < count; ++k) {
    const zip_uint64_t index = static_cast<zip_uint64_t>(k);
    std::string name;
    const std::string problem = kesto::RefusalReason(za, index, &name);
    if (!problem.empty()) {
      complaints.Add("member " + std::to_string(k + 1) + " \"" + name + "\" " + problem);
    } else if (accepted.size() >= kesto::kMaxMembers) {
      ++over_count;
    } else {
      accepted.push_back({index, std::move(name)});
    }
  }
  if (over_count > 0) {
    complaints.Add(std::to_string(over_count) + " members refused: more than " +
                   std::to_string(kesto::kMaxMembers) + " in the archive");
  }

  DirectoryNames names(".");
  uint64_t charged = 0;
  for (const Accepted& a : accepted) {
    const std::string problem = ExtractMember(za, a.index, a.name, &names, &charged);
    if (!problem.empty()) {
      complaints.Add("member " + std::to_string(a.index + 1) + " \"" + a.name + "\" " +
                     problem);
    }
  }
  zip_discard(za);
  return complaints.any() ? 1 : 0;
}

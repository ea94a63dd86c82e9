#include "platform/host_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/dos_path.h"
#include "platform/ascii.h"

namespace kesto {

namespace {


bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A missing name of up to this many letters, in a directory larger than kScannedDirBytes, is
// looked for by trying its other spellings (at most 2^3 - 1 looks) instead of reading the
// directory: an area's text directory holds thousands of names, and each new text file would
// read them all. A small directory is read at once, which is cheaper than seven misses.
constexpr size_t kMaxProbedLetters = 3;
constexpr off_t kScannedDirBytes = 4096;

// The first entry of dir, in byte order, that equals name ignoring case but not exactly (the
// exact name is known to be missing); empty when there is none. dir_bytes: the directory's
// size when the caller has just looked at it, else -1.
std::string FirstOtherCase(const std::string& dir, const std::string& name, off_t dir_bytes) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i) {
    if (AsciiUpper(name[i]) != AsciiLower(name[i])) letters.push_back(i);
  }
  struct stat st;
  if (dir_bytes < 0 && letters.size() <= kMaxProbedLetters &&
      ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0) {
    dir_bytes = st.st_size;
  }
  if (letters.size() > kMaxProbedLetters || (dir_bytes >= 0 && dir_bytes <= kScannedDirBytes)) {
    std::vector<std::string> matches = CaseMatches(dir, name);
    return matches.empty() ? std::string() : matches.front();
  }
  // Upper case sorts before lower: counting up with the first letter as the highest bit
  // gives the spellings in byte order.
  const size_t spellings = size_t{1} << letters.size();
  for (size_t bits = 0; bits < spellings; ++bits) {
    std::string candidate = name;
    for (size_t k = 0; k < letters.size(); ++k) {
      const bool lower = (bits >> (letters.size() - 1 - k)) & 1;
      char& c = candidate[letters[k]];
      c = lower ? AsciiLower(c) : AsciiUpper(c);
    }
    if (candidate != name && Exists(JoinHostPath(dir, candidate))) return candidate;
  }
  return std::string();
}

}  // namespace

std::vector<std::string> CaseMatches(const std::string& dir, const std::string& name) {
  std::vector<std::string> others;
  bool exact = false;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d != nullptr) {
    while (struct dirent* e = ::readdir(d)) {
      if (!AsciiEqualIgnoringCase(name, e->d_name)) continue;
      if (name == e->d_name) {
        exact = true;
      } else {
        others.emplace_back(e->d_name);
      }
    }
    ::closedir(d);
  }
  std::sort(others.begin(), others.end());
  if (exact) others.insert(others.begin(), name);
  return others;
}

std::string MatchHostNames(const std::string& root, const std::vector<std::string>& names,
                           bool exact_missing) {
  // The common cases first, each found with one look instead of one per name: every name
  // exists as written, so the exact path is the match (an exact name wins at every step); or
  // only the last name is missing or spelt otherwise, in a directory that exists as written.
  if (!exact_missing || names.empty()) {
    std::string whole = root;
    for (const std::string& name : names) whole = JoinHostPath(whole, name);
    if (names.empty() || Exists(whole)) return whole;
  }
  std::string parent = root;
  for (size_t i = 0; i + 1 < names.size(); ++i) parent = JoinHostPath(parent, names[i]);
  struct stat st;
  if (::stat(parent.empty() ? "." : parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string match = FirstOtherCase(parent, names.back(), st.st_size);
    return JoinHostPath(parent, match.empty() ? names.back() : match);
  }
  std::string path = root;
  bool dir_exists = true;
  for (const std::string& name : names) {
    std::string exact = JoinHostPath(path, name);
    if (!dir_exists || Exists(exact)) {
      path = std::move(exact);
      continue;
    }
    std::string match = FirstOtherCase(path, name, -1);
    if (match.empty()) {
      path = std::move(exact);
      dir_exists = false;
    } else {
      path = JoinHostPath(path, match);
    }
  }
  return path;
}

bool IsHostDirectory(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kesto

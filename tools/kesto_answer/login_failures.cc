#include "kesto_answer/login_failures.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>

namespace kesto {

namespace {

// A file past this is not ours to read whole: only its beginning counts.
constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxAddressLength = 64;

bool Number(std::string_view word, int64_t* n) {
  const auto r = std::from_chars(word.data(), word.data() + word.size(), *n);
  return r.ec == std::errc() && r.ptr == word.data() + word.size() && *n >= 0;
}

bool ParseLine(std::string_view line, AddressFailures* out) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const size_t blank = line.find(' ');
    words.push_back(line.substr(0, blank));
    line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  }
  if (words.size() < 2 || words[0].empty() || words[0].size() > kMaxAddressLength) return false;
  out->address = std::string(words[0]);
  if (!Number(words[1], &out->locked_until)) return false;
  out->times.clear();
  for (size_t i = 2; i < words.size(); ++i) {
    int64_t t = 0;
    if (!Number(words[i], &t)) return false;
    out->times.push_back(t);
  }
  std::sort(out->times.begin(), out->times.end());
  return true;
}

// Drops what no longer counts at now and keeps the table within its bounds.
void Prune(std::vector<AddressFailures>* all, int64_t now) {
  for (AddressFailures& a : *all) {
    auto& t = a.times;
    t.erase(t.begin(), std::find_if(t.begin(), t.end(),
                                    [&](int64_t x) { return x > now - kFailureWindowSeconds; }));
    if (t.size() > static_cast<size_t>(kFailuresAllowed + 1)) {
      t.erase(t.begin(), t.end() - (kFailuresAllowed + 1));
    }
    if (a.locked_until <= now) a.locked_until = 0;
  }
  all->erase(std::remove_if(all->begin(), all->end(),
                            [](const AddressFailures& a) {
                              return a.times.empty() && a.locked_until == 0;
                            }),
             all->end());
  if (all->size() <= kMaxAddresses) return;
  // Refused addresses stay longest, then the most recent failures.
  std::stable_sort(all->begin(), all->end(), [](const AddressFailures& x, const AddressFailures& y) {
    if ((x.locked_until != 0) != (y.locked_until != 0)) return x.locked_until != 0;
    const int64_t lx = x.times.empty() ? 0 : x.times.back();
    const int64_t ly = y.times.empty() ? 0 : y.times.back();
    return lx > ly;
  });
  all->resize(kMaxAddresses);
}

AddressFailures* Find(std::vector<AddressFailures>* all, const std::string& address) {
  for (AddressFailures& a : *all) {
    if (a.address == address) return &a;
  }
  return nullptr;
}

// Opens and locks the file, hands its table to change, and writes the table back when change
// says it changed it.
bool WithLockedFile(const std::string& path,
                    const std::function<bool(std::vector<AddressFailures>*)>& change,
                    std::string* error) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  auto fail = [&](const char* what) {
    *error = std::string(what) + " " + path + ": " + std::strerror(errno);
    close(fd);
    return false;
  };
  int r;
  do {
    r = flock(fd, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return fail("cannot lock");
  std::string text;
  char buf[8192];
  while (text.size() < kMaxFileBytes) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read");
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  std::vector<AddressFailures> all = ParseLoginFailures(text);
  if (change(&all)) {
    const std::string out = EncodeLoginFailures(all);
    if (ftruncate(fd, 0) != 0) return fail("cannot write");
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = pwrite(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail("cannot write");
      done += static_cast<size_t>(n);
    }
  }
  if (close(fd) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::string EncodeLoginFailures(const std::vector<AddressFailures>& all) {
  std::string out = "# kesto-answer: failed log-ins: address, refused until, failure times\n";
  for (const AddressFailures& a : all) {
    out += a.address + " " + std::to_string(a.locked_until);
    for (int64_t t : a.times) out += " " + std::to_string(t);
    out += '\n';
  }
  return out;
}

std::vector<AddressFailures> ParseLoginFailures(std::string_view text) {
  std::vector<AddressFailures> all;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    AddressFailures a;
    if (line.empty() || line.front() == '#' || !ParseLine(line, &a)) continue;
    if (AddressFailures* had = Find(&all, a.address); had != nullptr) {
      *had = std::move(a);  // the later line of an address counts
    } else if (all.size() < 4 * kMaxAddresses) {
      all.push_back(std::move(a));
    }
  }
  return all;
}

bool AddressLockedOut(const std::vector<AddressFailures>& all, const std::string& address,
                      int64_t now) {
  for (const AddressFailures& a : all) {
    if (a.address == address) return a.locked_until > now;
  }
  return false;
}

bool AddFailure(std::vector<AddressFailures>* all, const std::string& address, int64_t now) {
  AddressFailures* a = Find(all, address);
  if (a == nullptr) {
    all->push_back({address, 0, {}});
    a = &all->back();
  }
  a->times.push_back(now);
  int recent = 0;
  for (int64_t t : a->times) recent += t > now - kFailureWindowSeconds && t <= now;
  if (recent > kFailuresAllowed && a->locked_until <= now) a->locked_until = now + kLockOutSeconds;
  const bool locked = a->locked_until > now;
  Prune(all, now);
  return locked;
}

bool LoginFailureFile::LockedOut(const std::string& address, int64_t now, bool* locked,
                                 std::string* error) {
  return WithLockedFile(
      path_,
      [&](std::vector<AddressFailures>* all) {
        *locked = AddressLockedOut(*all, address, now);
        return false;
      },
      error);
}

bool LoginFailureFile::RecordFailure(const std::string& address, int64_t now, bool* locked,
                                     std::string* error) {
  return WithLockedFile(
      path_,
      [&](std::vector<AddressFailures>* all) {
        *locked = AddFailure(all, address, now);
        return true;
      },
      error);
}

std::string AddressWithoutPort(const std::string& peer) {
  if (!peer.empty() && peer.front() == '[') {
    const size_t close = peer.find(']');
    if (close != std::string::npos) return peer.substr(1, close - 1);
  }
  const size_t colon = peer.rfind(':');
  if (colon != std::string::npos && peer.find(':') == colon) return peer.substr(0, colon);
  return peer;
}

}  // namespace kesto

// Failed log-ins by the caller's address, kept across calls in a small state file of the
// service (setting login_failures, default /var/lib/kesto/login-failures), so that guessing
// from one address is slowed down to a stop: more than kFailuresAllowed failures within
// kFailureWindowSeconds refuse that address for kLockOutSeconds. Every call that checks a
// password reads and changes the file under an exclusive lock of the file itself.
//
// The file: a comment line, then one line an address, fields separated by one blank:
//
// | field        | value                                                          |
// |--------------|----------------------------------------------------------------|
// | address      | the caller's address without the port: 192.0.2.7, ::1, local   |
// | locked until | Unix time (seconds) the address is refused until; 0: not       |
// | failure...   | Unix times of the address's recent failures, oldest first      |
//
// A line that does not parse is dropped. Failures older than the window are dropped when the
// file is written, and only the last kFailuresAllowed + 1 are kept; of more than kMaxAddresses
// addresses, those with the oldest last failure go first, refused ones last: the file stays a
// few hundred kilobytes whatever the number of addresses calling.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

constexpr int kFailuresAllowed = 10;
constexpr int64_t kFailureWindowSeconds = 15 * 60;
constexpr int64_t kLockOutSeconds = 15 * 60;
constexpr size_t kMaxAddresses = 2048;

// What a refused address is told, at the start of a call or after the failure that locked it.
constexpr char kLockedOutText[] = "Too many failed log-ins. Please call again later.\r\n";

struct AddressFailures {
  std::string address;
  int64_t locked_until = 0;
  std::vector<int64_t> times;  // oldest first
};

std::string EncodeLoginFailures(const std::vector<AddressFailures>& all);
std::vector<AddressFailures> ParseLoginFailures(std::string_view text);

// Whether address is refused at now.
bool AddressLockedOut(const std::vector<AddressFailures>& all, const std::string& address,
                      int64_t now);
// Adds a failure of address at now and prunes the table; true when the address is refused
// from now on (this failure was one too many, or it was refused already).
bool AddFailure(std::vector<AddressFailures>* all, const std::string& address, int64_t now);

// The state file at path. Each call opens, locks, reads and (when it changes) rewrites it in
// place; false with *error when that cannot be done.
class LoginFailureFile {
 public:
  explicit LoginFailureFile(std::string path) : path_(std::move(path)) {}

  bool LockedOut(const std::string& address, int64_t now, bool* locked, std::string* error);
  bool RecordFailure(const std::string& address, int64_t now, bool* locked, std::string* error);

 private:
  std::string path_;
};

// The address part of "host:port" or "[v6]:port" as kesto-answer names a peer.
std::string AddressWithoutPort(const std::string& peer);

}  // namespace kesto

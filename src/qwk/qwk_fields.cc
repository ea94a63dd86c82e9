#include "qwk/qwk_fields.h"

#include <array>
#include <cstdio>

namespace kesto {

namespace {

// The numbers of text made of digit groups split by sep, blanks around each allowed; false
// when it is anything else. Into a fixed array: every bagged message's header takes two.
template <size_t kCount>
bool Numbers(std::string_view text, char sep, std::array<int, kCount>* out) {
  size_t found = 0;
  while (found < kCount) {
    const size_t at = text.find(sep);
    std::string_view piece = text.substr(0, at);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    if (piece.empty() || piece.size() > 4) return false;
    int v = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    (*out)[found++] = v;
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return found == kCount;
}

// The last two decimal digits of v (0 to 9999), zero-padded.
void PutTwoDigits(char* dst, int v) {
  dst[0] = static_cast<char>('0' + v / 10 % 10);
  dst[1] = static_cast<char>('0' + v % 10);
}

// The usual shape, two places a number split by sep, a number's first place a digit or a
// blank: copied with blanks as zeros. What Numbers gives for it, without the parse.
bool FixedShape(std::string_view text, char sep, std::string* out) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ok = i % 3 == 2 ? c == sep : (c >= '0' && c <= '9') || (i % 3 == 0 && c == ' ');
    if (!ok) return false;
  }
  out->assign(text);
  for (size_t i = 0; i < out->size(); i += 3) {
    if ((*out)[i] == ' ') (*out)[i] = '0';
  }
  return true;
}

}  // namespace

std::string QwkDate(std::string_view date) {
  std::string fixed;
  if (date.size() == 8 && FixedShape(date, '-', &fixed)) return fixed;
  std::array<int, 3> n;
  if (!Numbers(date, '-', &n)) return std::string(date);
  std::string out = "00-00-00";
  PutTwoDigits(&out[0], n[0]);
  PutTwoDigits(&out[3], n[1]);
  PutTwoDigits(&out[6], n[2]);
  return out;
}

std::string QwkTime(std::string_view time) {
  std::string fixed;
  if (time.size() == 5 && FixedShape(time, ':', &fixed)) return fixed;
  std::array<int, 2> n;
  if (!Numbers(time, ':', &n)) return std::string(time);
  std::string out = "00:00";
  PutTwoDigits(&out[0], n[0]);
  PutTwoDigits(&out[3], n[1]);
  return out;
}

std::string QwkControlDate(int year, int month, int day, int hour, int minute, int second) {
  char out[48];
  std::snprintf(out, sizeof out, "%02d-%02d-%04d,%02d:%02d:%02d", month % 100, day % 100,
                year % 10000, hour % 100, minute % 100, second % 100);
  return out;
}

std::string QwkControlDateOf(std::string_view created) {
  std::array<int, 3> d;
  std::array<int, 2> t;
  const std::string_view date = created.substr(0, 8);
  const std::string_view time = created.size() > 9 ? created.substr(9) : std::string_view();
  if (!Numbers(date, '-', &d)) d = {1, 1, 80};
  if (!Numbers(time, ':', &t)) t = {0, 0};
  const int year = d[2] < 80 ? 2000 + d[2] : d[2] < 100 ? 1900 + d[2] : d[2];
  return QwkControlDate(year, d[0], d[1], t[0], t[1], 0);
}

char QwkStatus(bool is_private, bool received) {
  if (is_private) return received ? '*' : '+';
  return received ? '-' : ' ';
}

bool QwkStatusPrivate(char status) { return status == '*' || status == '+'; }

std::string QwkBbsIdProblem(std::string_view id) {
  if (id.empty() || id.size() > 8) return "a BBS ID has 1 to 8 characters";
  for (char c : id) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return "a BBS ID holds only letters and digits (it names the reply packet)";
  }
  return "";
}

uint64_t QwkBagHash(uint64_t hash, std::string_view bytes) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

std::string QwkBagId(uint64_t hash) {
  char id[16];
  std::snprintf(id, sizeof id, "QW%010llX",
                static_cast<unsigned long long>(hash & 0xFFFFFFFFFFull));
  return id;
}

}  // namespace kesto

#include "qwk/qwk_control.h"

namespace kesto {

namespace {

constexpr std::string_view kCrLf = "\r\n";

void Line(std::string* out, std::string_view s) {
  out->append(s);
  out->append(kCrLf);
}

}  // namespace

std::string QwkControlDat(const QwkControl& c) {
  std::string out;
  Line(&out, c.board);
  Line(&out, "");  // city
  Line(&out, "");  // telephone
  Line(&out, c.sysop);
  Line(&out, "0," + c.bbs_id);
  Line(&out, c.date_line);
  Line(&out, c.caller);
  Line(&out, "");   // menu
  Line(&out, "0");  // netmail conference
  Line(&out, std::to_string(c.messages));
  // The highest conference index, counted from 0.
  Line(&out, std::to_string(static_cast<int64_t>(c.conferences.size()) - 1));
  for (const QwkConference& k : c.conferences) {
    Line(&out, std::to_string(k.number));
    Line(&out, k.name);
  }
  Line(&out, "");  // welcome, news and goodbye files: none
  Line(&out, "");
  Line(&out, "");
  return out;
}

std::string QwkDoorId(std::string_view version) {
  std::string out;
  Line(&out, "DOOR = " + std::string(kQwkControlName));
  Line(&out, "VERSION = " + std::string(version));
  Line(&out, "SYSTEM = GT");
  Line(&out, "CONTROLNAME = " + std::string(kQwkControlName));
  Line(&out, "CONTROLTYPE = DROP");
  Line(&out, "MIXEDCASE = YES");
  return out;
}

std::string QwkToReader(const std::vector<QwkConference>& conferences) {
  std::string out;
  for (const QwkConference& k : conferences) {
    // "a": subscribed; "-" leaves the area known but not subscribed.
    Line(&out, "AREA " + std::to_string(k.number) + (k.taken ? " a" : " -"));
  }
  return out;
}

}  // namespace kesto

/*
 * Turns the text of the configuration file into an AnswerConfig. ReadAnswerConfig loads the file,
 * sets the two defaults that depend on the program's own directory, and hands the text to
 * ParseAnswerConfig. That goes line by line, checks each value with the small helpers below and
 * stores it over what the config already holds. The first bad line ends the parse, and the values
 * of the lines before it stay in the config, so a caller must not use it after false.
 */
#include "kesto_answer/answer_config.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kesto {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Lines are split at '\n' alone, so a file with CRLF line ends leaves a '\r' here; "raw\r" would
  // match no line kind.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

bool Number(std::string_view v, int lo, int hi, int* out) {
  // Nine digits at most keep n within an int: 999999999 still fits, so the range check below sees
  // the true number.
  if (v.empty() || v.size() > 9) return false;
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < lo || n > hi) return false;
  *out = n;
  return true;
}

// Minutes with an optional decimal fraction ("10", "0.25"), lo to hi.
bool Minutes(std::string_view v, double lo, double hi, double* out) {
  const size_t dot = v.find('.');
  // Without a dot, substr takes the whole text and part stays empty. Digits are needed on both
  // sides of a dot: ".5" and "5." are refused.
  const std::string_view whole = v.substr(0, dot);
  const std::string_view part = dot == std::string_view::npos ? "" : v.substr(dot + 1);
  if (whole.empty() || whole.size() > 5 || part.size() > 3 ||
      (dot != std::string_view::npos && part.empty())) {
    return false;
  }
  double n = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  // Each digit counts a tenth of the one before: "0.25" gives 2 * 0.1 + 5 * 0.01.
  double scale = 0.1;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    n += (c - '0') * scale;
    scale /= 10;
  }
  if (n < lo || n > hi) return false;
  *out = n;
  return true;
}

bool HostDirectory(std::string_view v) { return !v.empty() && v.front() == '/'; }

// Switch letters the door knows; L is given by kesto-answer itself.
bool SwitchLetters(std::string_view v) {
  // An empty value passes, so "switches =" means no extra letters.
  for (char c : v) {
    if (std::strchr("DEGHLMQSTWdeghlmqstw", c) == nullptr) return false;
  }
  return true;
}

}  // namespace

// An unknown word leaves *kind as it was.
bool ParseLineKind(std::string_view text, LineKind* kind) {
  if (text == "raw") {
    *kind = LineKind::kRaw;
  } else if (text == "telnet") {
    *kind = LineKind::kTelnet;
  } else if (text == "ssh") {
    *kind = LineKind::kSsh;
  } else {
    return false;
  }
  return true;
}

const char* LineKindName(LineKind kind) {
  switch (kind) {
    case LineKind::kTelnet:
      return "telnet";
    case LineKind::kSsh:
      return "ssh";
    case LineKind::kRaw:
      break;
  }
  return "raw";
}

bool ParseAnswerConfig(std::string_view text, AnswerConfig* c, std::string* error) {
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack its '\n'; pos then lands past the end and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so the number in an error is the line's
    // place in the file.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    // Only the first '=' divides the line; a path may contain more of them.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("not \"key = value\"");
    const std::string key(Trim(line.substr(0, eq)));
    const std::string_view v = Trim(line.substr(eq + 1));
    if (key == "board") {
      if (!HostDirectory(v)) return fail("board must be an absolute host directory");
      c->board = v;
    } else if (key == "home") {
      if (v.empty()) return fail("home is empty");
      c->home = v;
    } else if (key == "nodes") {
      if (!Number(v, 1, kMaxNodes, &c->nodes)) return fail("nodes must be 1 to 999");
    } else if (key == "door") {
      if (!HostDirectory(v)) return fail("door must be an absolute path");
      c->door = v;
    } else if (key == "programs") {
      if (!HostDirectory(v)) return fail("programs must be an absolute host directory");
      c->programs = v;
    } else if (key == "switches") {
      if (!SwitchLetters(v)) return fail("switches takes the door's switch letters only");
      c->switches = v;
    } else if (key == "callers") {
      if (!HostDirectory(v)) return fail("callers must be an absolute path");
      c->callers = v;
    } else if (key == "line") {
      if (!ParseLineKind(v, &c->line)) return fail("line must be raw, telnet or ssh");
    } else if (key == "minutes") {
      if (!Minutes(v, 0.05, 32767, &c->minutes)) return fail("minutes must be 0.05 to 32767");
    } else if (key == "idle_minutes") {
      if (!Minutes(v, 0, 32767, &c->idle_minutes)) {
        return fail("idle_minutes must be 0 (no limit) or up to 32767");
      }
    } else if (key == "speed") {
      if (!Number(v, 300, 65535, &c->speed)) return fail("speed must be 300 to 65535");
    } else if (key == "ansi") {
      if (v != "yes" && v != "no") return fail("ansi must be yes or no");
      c->ansi = v == "yes";
    } else if (key == "sysop") {
      if (v.empty()) return fail("sysop is empty");
      // Each sysop line adds a name, while for other keys a later line replaces an earlier one.
      c->sysops.emplace_back(v);
    } else if (key == "login_failures") {
      if (!HostDirectory(v)) return fail("login_failures must be an absolute path");
      c->login_failures = v;
    } else if (key == "login_seconds") {
      // The letter must be a capital: "drive_D" is taken, "drive_d" ends as an unknown key. C is
      // left out because board sets it.
      if (!Number(v, 5, 3600, &c->login_seconds)) return fail("login_seconds must be 5 to 3600");
    } else if (key.size() == 7 && key.compare(0, 6, "drive_") == 0 && key[6] >= 'A' &&
               key[6] <= 'Z' && key[6] != 'C') {
      if (!HostDirectory(v)) return fail(key + " must be an absolute host directory");
      c->drives[key[6]] = v;
    } else {
      return fail("unknown key \"" + key + "\"");
    }
  }
  if (c->board.empty()) {
    *error = "no board line";
    return false;
  }
  return true;
}

bool ReadAnswerConfig(const std::string& path, const std::string& self_dir, AnswerConfig* config,
                      std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = std::string("cannot read it: ") + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Set before the parse, so door and programs lines in the file win over them.
  config->door = self_dir + "/kesto";
  config->programs = self_dir + "/../libexec/kesto";
  return ParseAnswerConfig(text.str(), config, error);
}

}  // namespace kesto

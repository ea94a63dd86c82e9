// kesto-answer's configuration file (default /etc/kesto/answer.conf): "key = value" lines,
// "#" starts a comment line, blank lines are skipped. Unknown keys are errors, so a typing
// slip never passes unnoticed.
//
// | key           | default                    | meaning                                        |
// |---------------|----------------------------|------------------------------------------------|
// | board         | (required)                 | host directory that is the board's drive C:    |
// | home          | C:\GT                      | DOS path of the shared home: GT.CNF to start   |
// |               |                            | from, USER.CTL, KESTO.CNF, KESTO.CTL, ...      |
// | nodes         | 4                          | at most this many callers at once (1 to 999)   |
// | door          | kesto beside kesto-answer  | the door program                               |
// | programs      | ../libexec/kesto from there| PKZIP.EXE, DSZ.EXE, ... for the door           |
// | switches      | (none)                     | the door's switch letters (L is always given)  |
// | callers       | /etc/kesto/callers         | the callers file of password hashes            |
// | line          | raw                        | raw, telnet or ssh, when --line is not given   |
// | minutes       | 60                         | minutes a call may stay (the drop file's limit,|
// |               |                            | rounded up); fractions allowed: 0.5 is 30 s    |
// | idle_minutes  | 10                         | minutes without a byte either way before the   |
// |               |                            | call ends; 0: no limit; fractions allowed      |
// | speed         | 38400                      | connection speed written into the drop file    |
// | ansi          | yes                        | yes: ANSI colours; no: NOANSI                  |
// | sysop         | (none)                     | a caller with sysop rights; may repeat         |
// | login_seconds | 60                         | time limit for the whole log-in dialog         |
// | login_failures| /var/lib/kesto/login-failures | state file of failed log-ins by address     |
// | drive_X       | (none)                     | host directory of DOS drive X: (X not C)       |
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

enum class LineKind { kRaw, kTelnet, kSsh };

bool ParseLineKind(std::string_view text, LineKind* kind);
const char* LineKindName(LineKind kind);

struct AnswerConfig {
  std::string board;
  std::string home = "C:\\GT";
  int nodes = 4;
  std::string door;
  std::string programs;
  std::string switches;
  std::string callers = "/etc/kesto/callers";
  LineKind line = LineKind::kRaw;
  double minutes = 60;
  double idle_minutes = 10;
  int speed = 38400;
  bool ansi = true;
  std::vector<std::string> sysops;
  int login_seconds = 60;
  std::string login_failures = "/var/lib/kesto/login-failures";
  std::map<char, std::string> drives;  // other DOS drives, 'A'..'Z' but 'C'
};

constexpr char kDefaultConfigPath[] = "/etc/kesto/answer.conf";
constexpr int kMaxNodes = 999;

// Parses the file's text over the defaults in *config. False with *error naming the line.
bool ParseAnswerConfig(std::string_view text, AnswerConfig* config, std::string* error);

// Reads and parses the file; door and programs default to the places beside self_dir (the
// directory of the running program): self_dir/kesto and self_dir/../libexec/kesto.
bool ReadAnswerConfig(const std::string& path, const std::string& self_dir, AnswerConfig* config,
                      std::string* error);

}  // namespace kesto

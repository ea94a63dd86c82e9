// Fuzzes a whole session on a board held in memory: start-up reads the fuzzed board files,
// then the fuzzed keys drive the menus until they run out (the caller hangs up).
//
// The input is sections, in this order (a missing or empty section is a file the
// board lacks):
//   GT.CNF, KESTO.CNF, GTUSER.BBS, GTMDIR.BBS, KESTO.CTL, USER.CTL, KESTO.HLP,
//   then for areas C:\GT\MSG\GENERAL and C:\GT\MSG\LOCAL each: MESSAGE.CTL, USER_MSG.CTL,
//   USER_MSG.IDX, GTMSGS\00001.MES,
//   then the reply bag PKUNZIP leaves, the caller's keys, the command line (words).
// The outside programs are stand-ins: PKZIP leaves the archive, PKUNZIP the bag, a receive
// the .PCK;
// everything else just succeeds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/main_menu.h"
#include "fuzz_support.h"
#include "session/door_session.h"
#include "support/memory_env.h"
#include "support/scripted_line.h"

namespace {

constexpr const char* kHome = "C:\\GT\\";
const char* const kBoardFiles[] = {"GT.CNF",     "KESTO.CNF", "GTUSER.BBS", "GTMDIR.BBS",
                                   "KESTO.CTL",  "USER.CTL",  "KESTO.HLP"};
const char* const kAreas[] = {"C:\\GT\\MSG\\GENERAL\\", "C:\\GT\\MSG\\LOCAL\\"};
const char* const kAreaFiles[] = {"MESSAGE.CTL", "USER_MSG.CTL", "USER_MSG.IDX",
                                  "GTMSGS\\00001.MES"};

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string w;
  for (char c : line) {
    if (c == ' ') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w.push_back(c);
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::vector<std::string> sec = kesto::fuzz::Sections(data, size);
  size_t next = 0;
  auto take = [&](const std::string& path, kesto::MemoryEnv& env) {
    if (next < sec.size() && !sec[next].empty()) env.Put(path, sec[next]);
    ++next;
  };

  kesto::MemoryEnv env;
  env.SetVar("GTPATH", "C:\\GT");
  env.SetVar("PATH", "C:\\BIN");
  for (const char* program : {"PKZIP.EXE", "PKUNZIP.EXE", "DSZ.EXE", "COMMAND.COM"}) {
    env.Put(std::string("C:\\BIN\\") + program, "");
  }
  for (const char* f : kBoardFiles) take(kHome + std::string(f), env);
  for (const char* area : kAreas) {
    for (const char* f : kAreaFiles) take(area + std::string(f), env);
  }
  const std::string bag = next < sec.size() ? sec[next] : std::string();
  ++next;
  const std::string keys = next < sec.size() ? sec[next] : std::string();
  ++next;
  const std::vector<std::string> args = next < sec.size() ? Words(sec[next]) : std::vector<std::string>{};

  kesto::ScriptedLine line(keys);
  kesto::DoorSession s(env, line, args);
  int children = 0;
  env.SetChildRunner([&](const std::string& program, const std::string& tail,
                         uint16_t* exit_status) -> kesto::Status {
    *exit_status = 0;
    if (++children > 64) return kesto::Status::Error(kesto::kDosFileNotFound);
    const std::string name = s.Door.PacketName.str();
    if (Contains(program, "PKUNZIP")) {
      env.Put(name + ".BAG", bag);
    } else if (Contains(program, "PKZIP")) {
      env.Put(name + ".RDR", "PK");
    } else if (Contains(tail, ".PCK") || (Contains(program, "DSZ") && Contains(tail, " r"))) {
      env.Put(name + ".PCK", "PK");
    }
    return kesto::Status::Ok();
  });
  auto before = kesto::fuzz::WholeRecordFiles(env);
  kesto::RunDoor(s);
  // FUZZ_SHOW=1 shows what the caller saw, to check a seed reaches the road it is for.
  if (std::getenv("FUZZ_SHOW")) std::fwrite(line.output().data(), 1, line.output().size(), stderr);
  kesto::fuzz::CheckBoard(env, before);
  return 0;
}

// Fuzzes the reply import: the input is a .BAG, imported into a fresh small board held in
// memory. In the input "@1", "@2" and "@3" stand for the directories of areas 1 and 2 (the
// caller's) and 3 (not the caller's), "@c1".."@c3" for them concealed, so that the fuzzer
// reaches the append and UNJOIN paths. An input that begins with "Q" is instead a QWK reader's
// ID.MSG (the rest of it), made into the door's reply packet as a QWK caller's upload makes it,
// then imported: conferences 1 and 2 are the caller's areas.
//
// After every import the board must still hold sound files: each MESSAGE.CTL a whole number of
// records numbered Base + index, USER_MSG.CTL and USER_MSG.IDX of their old sizes, area 3
// untouched, every record file whole; in every text file each line that begins with 18h is a
// whole marker line, and no slot's marker appears twice.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "msgbase/message_control_record.h"
#include "packet/packet_format.h"
#include "reply/qwk_replies.h"
#include "reply/reply_import.h"
#include "session/door_session.h"
#include "session/door_user_record.h"
#include "support/board_files.h"
#include "support/memory_env.h"
#include "support/reply_board.h"
#include "support/scripted_line.h"
#include "support/started_session.h"

namespace {

using kesto::fuzz::Check;

std::string AreaDos(int k) { return "C:\\MSG\\AREA" + std::to_string(k); }

// The reply board's areas, door user file and packet, in memory; built once, copied per input.
struct MemoryReplyBoard {
  MemoryReplyBoard() {
    using kesto::ReplyBoard;
    for (int k = 1; k <= 3; ++k) {
      std::vector<kesto::MessageControlRecord> ctl = {kesto::PatternRecordZero(0)};
      for (int16_t n = 1; n <= 4; ++n) ctl.emplace_back().Number = n;
      files.emplace_back(AreaDos(k) + "\\MESSAGE.CTL", kesto::ControlFileBytes(ctl));
      files.emplace_back(AreaDos(k) + "\\GTMSGS\\00001.MES", ReplyBoard::kOldText);
      files.emplace_back(AreaDos(k) + "\\USER_MSG.CTL",
                         kesto::PointerFile({7, ReplyBoard::kCaller, 9}, {0x1111, 0x2222, 0x3333}));
      files.emplace_back(AreaDos(k) + "\\USER_MSG.IDX",
                         kesto::IndexFile({0x2222, 0x1111, 0x3333, 0x2222}));
    }
    me.Name = "Pat Caller";
    me.BagId = "OLDBAG";
    me.HostUserNumber = ReplyBoard::kCaller;
    me.Protocol = 'Z';
    files.emplace_back("KESTO.CTL", kesto::DoorUserFileBytes({me}));
  }

  std::vector<std::pair<std::string, std::string>> files;
  kesto::DoorUserRecord me;
};

std::string Expand(const uint8_t* data, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    auto area_at = [&](size_t j) { return j < size && data[j] >= '1' && data[j] <= '3'; };
    if (data[i] == '@' && area_at(i + 1)) {
      out += AreaDos(data[i + 1] - '0');
      ++i;
    } else if (data[i] == '@' && i + 1 < size && data[i + 1] == 'c' && area_at(i + 2)) {
      out += kesto::ConcealPath(AreaDos(data[i + 2] - '0')).substr(1);
      i += 2;
    } else {
      out.push_back(static_cast<char>(data[i]));
    }
  }
  return out;
}

void CheckArea(const kesto::MemoryEnv& env, int k) {
  std::string ctl = env.Get(AreaDos(k) + "\\MESSAGE.CTL");
  Check(ctl.size() % 128 == 0 && ctl.size() >= 5 * 128);
  int16_t base = kesto::DecodeControl(ctl, 0).Number;
  for (size_t i = 1; i < ctl.size() / 128; ++i) {
    Check(kesto::DecodeControl(ctl, i).Number == static_cast<int16_t>(base + i));
  }
  Check(env.Get(AreaDos(k) + "\\USER_MSG.CTL").size() == 3 * 16);
  Check(env.Get(AreaDos(k) + "\\USER_MSG.IDX").size() == 4 * 6);
}

// The text file's lines as the door reads them back (a CR ends a line, an LF right after it
// belongs to the line end, a Ctrl-Z ends the file): a line that begins with 18h ends the
// message before it, so only the door's own marker lines may.
void CheckMarkers(const std::string& bytes) {
  bool seen[10] = {};
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    const bool end = i == bytes.size() || bytes[i] == '\x1A';
    if (!end && bytes[i] != '\r') continue;
    const std::string_view line(bytes.data() + start, i - start);
    if (!line.empty() && line[0] == '\x18') {
      Check(line.size() == 5 && line.substr(0, 4) == "\x18SOM" && line[4] >= '0' &&
            line[4] <= '9');
      Check(!seen[line[4] - '0']);
      seen[line[4] - '0'] = true;
    }
    if (end) break;
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  static const MemoryReplyBoard board;
  kesto::MemoryEnv env;
  for (const auto& [path, bytes] : board.files) env.Put(path, bytes);
  const std::string area3 = env.Get(AreaDos(3) + "\\MESSAGE.CTL");
  kesto::ScriptedLine line;
  kesto::DoorSession s(env, line, {});
  s.DateText = "03-14-24";
  s.TimeText = "09:26";
  s.DayOfWeek = 5;
  s.InstallationName = "0";
  s.HostUserNumber = kesto::ReplyBoard::kCaller;
  kesto::AreaRecord a1;
  a1.Description = "General";
  a1.AreaDir = AreaDos(1);
  a1.PointerRecord = 1;
  kesto::AreaRecord a2;
  a2.Description = "Second";
  a2.AreaDir = kesto::ConcealPath(AreaDos(2));
  a2.PointerRecord = 1;
  try {
    kesto::Strict(s.DoorUserFile.Open(env, "KESTO.CTL", kesto::OpenMode::kReadWrite));
    s.DoorUser = board.me;
    s.DoorUserIndex = 1;
    kesto::StartedSession{
        .colours = kesto::Colours{"{B}", "{0}", "{Y}", "{C}", "{R}"},
        .work_dir = "C:\\WORK",
        .packet_name = "TESTPK",
        .caller_name = "Pat Caller",
        .areas = std::vector<kesto::AreaRecord>{a1, a2},
    }.Apply(s);
  } catch (const kesto::RunEnd&) {
    std::abort();  // the board itself is sound
  }
  // The caller's ID.MSG is there before the run (it is no packet of the door's: its name
  // only ends in .MSG, and the door never writes it).
  const bool qwk = size > 0 && data[0] == 'Q';
  if (qwk) {
    s.Door.QwkId = "HARBOR";
    env.Put("HARBOR.MSG", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  }
  auto before = kesto::fuzz::WholeRecordFiles(env);
  if (!qwk) env.Put("TESTPK.BAG", Expand(data, size));
  try {
    std::vector<int> replied;
    std::string problem;
    if (!qwk || kesto::WriteQwkReplies(s, "HARBOR.MSG", "", "TESTPK.BAG", &replied, &problem)) {
      kesto::Strict(s.ReplySlot.Open(env, "TESTPK.BAG"));
      kesto::ImportReplies(s);
      s.FlushFiles();
    } else {
      Check(env.Get("TESTPK.BAG").empty());  // a damaged packet leaves no bag
    }
  } catch (const kesto::RunEnd&) {
    // A strict failure ends a run; the board must still be sound.
  }
  s.CloseAllFiles();
  for (int k = 1; k <= 3; ++k) CheckArea(env, k);
  Check(env.Get(AreaDos(3) + "\\MESSAGE.CTL") == area3);  // never the caller's
  for (const std::string& path : env.Paths()) {
    if (path.ends_with(".MES")) CheckMarkers(env.Get(path));
  }
  kesto::fuzz::CheckBoard(env, before);
  return 0;
}

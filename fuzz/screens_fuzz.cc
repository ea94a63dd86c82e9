// Fuzzes the caller's screens on a board held in memory: the help viewer on a fuzzed
// KESTO.HLP, the usage list and the configuration menu on a fuzzed KESTO.CTL, each driven by
// fuzzed keys until they run out.
//
// The input is sections: the choice (byte 0: the screen; byte 1: colours; bytes 2-3: the
// caller's record in KESTO.CTL), KESTO.HLP, KESTO.CTL, the keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "screens/configuration_menu.h"
#include "screens/help_viewer.h"
#include "screens/usage_list.h"
#include "session/door_session.h"
#include "session/door_user_record.h"
#include "support/screen_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::vector<std::string> sec = kesto::fuzz::Sections(data, size);
  std::string choice = sec[0];
  choice.resize(4, '\0');
  auto byte = [&](int i) { return static_cast<uint8_t>(choice[i]); };

  kesto::ScreenSession screen((byte(1) & 1) != 0);
  kesto::MemoryEnv& env = screen.env;
  if (sec.size() > 1) env.Put(std::string(kesto::kHome) + "KESTO.HLP", sec[1]);
  const std::string users = sec.size() > 2 ? sec[2] : std::string();
  env.Put(kesto::kDoorUserPath, users);
  if (sec.size() > 3) screen.line.Type(sec[3]);

  kesto::DoorSession& s = screen.session;
  constexpr size_t kRecord = kesto::DoorUserRecord::kEncodedLength;
  const uint32_t own = static_cast<uint32_t>(byte(2) | byte(3) << 8);
  if (own >= 1 && (own + 1) * kRecord <= users.size()) {
    s.DoorUser.Decode(reinterpret_cast<const uint8_t*>(users.data()) + own * kRecord);
    s.DoorUserIndex = own;
  } else {
    s.DoorUser = kesto::CallerRecord("JOHN DOE", 3);
  }
  s.Caller.Name = s.DoorUser.Name.view();
  auto before = kesto::fuzz::WholeRecordFiles(env);
  screen.Run([&](kesto::DoorSession& session) {
    kesto::Strict(session.DoorUserFile.Open(env, kesto::kDoorUserPath, kesto::OpenMode::kReadWrite));
    switch (byte(0) % 3) {
      case 0: kesto::HelpViewer(session); break;
      case 1: kesto::UsageList(session); break;
      default: kesto::ConfigurationMenu(session); break;
    }
    session.FlushFiles();
  });
  s.CloseAllFiles();
  kesto::fuzz::CheckBoard(env, before);
  return 0;
}

// Fuzzes bagging on two areas held in memory: their MESSAGE.CTL, USER_MSG.CTL and text files
// and the caller's options come from the input; the compressor's start ends the run, so the
// packet is complete and closed when it is checked.
//
// The input is sections: the options (bytes: bag first, old packets, sysop, per area, packet
// size in K, area 1 and area 2 pointers, area 2 tag), then for each area MESSAGE.CTL,
// USER_MSG.CTL, GTMSGS\00001.MES and GTMSGS\00002.MES (a missing or empty
// section: no such file).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "download/bagging.h"
#include "fuzz_support.h"
#include "packet/packet_format.h"
#include "session/door_session.h"
#include "support/memory_env.h"
#include "support/scripted_line.h"
#include "support/started_session.h"

namespace {

using kesto::fuzz::Check;

const char* const kAreas[] = {"C:\\MSG\\ONE", "C:\\MSG\\TWO"};
const char* const kAreaFiles[] = {"\\MESSAGE.CTL", "\\USER_MSG.CTL", "\\GTMSGS\\00001.MES",
                                  "\\GTMSGS\\00002.MES"};
constexpr int kCompressorRan = -77;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::vector<std::string> sec = kesto::fuzz::Sections(data, size);
  std::string opt = sec[0];
  opt.resize(16, '\0');
  auto byte = [&](int i) { return static_cast<uint8_t>(opt[i]); };
  auto word = [&](int i) { return static_cast<uint16_t>(byte(i) | byte(i + 1) << 8); };

  kesto::MemoryEnv env;
  size_t next = 1;
  for (const char* area : kAreas) {
    for (const char* f : kAreaFiles) {
      if (next < sec.size() && !sec[next].empty()) env.Put(area + std::string(f), sec[next]);
      ++next;
    }
  }
  kesto::ScriptedLine line;
  kesto::DoorSession s(env, line, {});
  s.Header.ProgramName = "KESTO";
  s.Header.CallerName = "JOHN DOE";
  s.Header.FormatMark1 = 20;
  s.Header.FormatMark2 = 16;
  std::vector<kesto::AreaRecord> records;
  for (int k = 0; k < 2; ++k) {
    kesto::AreaRecord& r = records.emplace_back();
    r.Description = k == 0 ? "One" : "Two";
    r.AreaDir = kAreas[k];
    r.PointerRecord = 1;
    r.LastRead = static_cast<int16_t>(word(7 + 2 * k));
    r.AreaTag = k == 0 ? '1' : byte(11);
    r.Status = r.LastRead == -1 ? 1 : (r.AreaTag == '*' ? 2 : 0);
  }
  try {
    kesto::StartedSession{
        .colours = kesto::Colours{"<b>", "<0>", "<y>", "<c>", "<r>"},
        .packet_name = "TEST",
        .caller_name = "JOHN DOE",
        .connect_text = "LOCAL",
        .sysop = (byte(2) & 1) != 0,
        .areas = records,
    }.Apply(s);
  } catch (const kesto::RunEnd&) {
    std::abort();
  }
  s.PkzipPath = "C:\\BIN\\PKZIP.EXE";
  s.DoorUser.BagFirst = byte(0);
  s.DoorUser.OldPackets = byte(1) & 1;
  s.DoorUser.MaxPerArea = word(3);
  s.DoorUser.MaxPacketK = word(5);
  s.Host.WB = byte(12) & 15;
  s.Host.DV = byte(13) & 15;
  s.Host.HB = byte(14) & 15;
  s.Host.BG = byte(15) & 15;
  bool compressed = false;
  env.SetChildRunner([&](const std::string&, const std::string&, uint16_t*) -> kesto::Status {
    compressed = true;
    throw kesto::RunEnd{kCompressorRan};
  });
  auto before = kesto::fuzz::WholeRecordFiles(env);
  try {
    kesto::BagMessages(s);
  } catch (const kesto::RunEnd& end) {
    Check(end.exit_status != kCompressorRan || compressed);
  }
  s.CloseAllFiles();
  // The packet: whole records, the header and both area records at least.
  std::string packet = env.Get("TEST.MSG");
  Check(packet.size() % kesto::kPacketRecordLength == 0);
  Check(packet.size() >= 3 * kesto::kPacketRecordLength);
  kesto::fuzz::CheckBoard(env, before);
  return 0;
}

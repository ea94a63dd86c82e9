// A session for the caller's screens: a board held in memory (files by DOS path), a scripted
// caller line, and the door user file KESTO.CTL opened the way start-up leaves it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "session/door_session.h"
#include "session/door_user_record.h"
#include "support/board_files.h"
#include "support/memory_env.h"
#include "support/scripted_line.h"
#include "support/started_session.h"

namespace kesto {

// The scripted line, with a byte that "arrives" on the line once given text has been shown,
// the way a caller's key reaches the modem while the door is still writing.
class ScreenLine : public ScriptedLine {
 public:
  void ArriveAfter(const std::string& shown, uint8_t byte) {
    trigger_ = shown;
    byte_ = byte;
  }
  uint8_t LastArrivedByte() override {
    ++peeks_;
    if (!trigger_.empty() && output().find(trigger_) != std::string::npos) return byte_;
    return ScriptedLine::LastArrivedByte();
  }
  int peeks() const { return peeks_; }

 private:
  std::string trigger_;
  uint8_t byte_ = 0;
  int peeks_ = 0;
};

inline constexpr const char* kHome = "C:\\GT\\";
inline constexpr const char* kAlt = "C:\\GT\\ALT\\";
inline constexpr const char* kDoorUserPath = "C:\\GT\\KESTO.CTL";

// A caller record as a new caller gets it, with a name and visit count of the test's choosing.
inline DoorUserRecord CallerRecord(const std::string& name, uint16_t visits,
                                   const std::string& last_visit = "03-14 15:09") {
  DoorUserRecord r;
  r.Name = name;
  r.LastVisit = last_visit;
  r.BagId = "XXXXXXXXXXXXX";
  r.HostUserNumber = 7;
  r.Protocol = 'Y';
  r.BagFirst = 1;
  r.MaxPerArea = 100;
  r.OldPackets = 1;
  r.Visits = visits;
  r.MaxPacketK = 1024;
  return r;
}

// A session as start-up leaves it for the caller at record index of `callers` (1-based in
// the file), colours on or off. Open the door user file with OpenDoorUsers once the board's
// files are in place.
struct ScreenSession {
  explicit ScreenSession(bool ansi = false) : session(env, line, {}) {
    line.ShownThrough(session.Screen);
    StartedSession{
        .colours = ansi ? std::optional<Colours>(AnsiColours()) : std::nullopt,
        .home_dir = kHome,
        .alt_dir = kAlt,
        .packet_name = "KESTO",
        .connect_text = "2400",
    }.Apply(session);
    session.Door.MaxPerArea = 100;
  }

  void OpenDoorUsers(const std::vector<DoorUserRecord>& callers, uint16_t own_index) {
    env.Put(kDoorUserPath, DoorUserFileBytes(callers));
    Strict(session.DoorUserFile.Open(env, kDoorUserPath, OpenMode::kReadWrite));
    session.DoorUser = callers.at(own_index - 1);
    session.DoorUserIndex = own_index;
    session.Caller.Name = callers.at(own_index - 1).Name.view();
  }

  // Runs a screen; returns -1 when it came back, else the exit status the run ended with.
  template <typename Screen>
  int Run(Screen screen) {
    try {
      screen(session);
    } catch (const RunEnd& end) {
      return end.exit_status;
    }
    return -1;
  }

  MemoryEnv env;
  ScreenLine line;
  DoorSession session;
};

}  // namespace kesto

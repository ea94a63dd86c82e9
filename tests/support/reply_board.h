// A small board for the reply tests: two areas the caller is offered (one plain, one
// concealed in the packet), one area the caller is not offered, a packet file with their
// area records, a door user file, and a session set up as start-up leaves it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/message_control_record.h"
#include "session/door_session.h"
#include "support/board_files.h"
#include "support/mini_board.h"
#include "support/scripted_line.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

namespace kesto {

// A MESSAGE.CTL record 0 with recognisable bytes everywhere, so a reply built on it shows
// which bytes it kept.
MessageControlRecord PatternRecordZero(int16_t base);

// USER_MSG.CTL records with recognisable bytes, Dropped 0, the given owners and hash codes.
std::vector<AreaPointerRecord> PatternOwners(const std::vector<int32_t>& owners,
                                            const std::vector<uint16_t>& hashes);
std::string PointerFile(const std::vector<int32_t>& owners, const std::vector<uint16_t>& hashes);
// USER_MSG.IDX entries likewise.
std::vector<PointerIndexRecord> PatternIndex(const std::vector<uint16_t>& hashes);
std::string IndexFile(const std::vector<uint16_t>& hashes);

// Every area starts with: MESSAGE.CTL of PatternRecordZero(0) and messages 1 to 4,
// GTMSGS\00001.MES holding kOldText, USER_MSG.CTL of owners 7, kCaller, 9 (hash codes 1111h,
// 2222h, 3333h) and USER_MSG.IDX of hash codes 2222h, 1111h, 3333h, 2222h.
struct ReplyBoard {
  static constexpr int32_t kCaller = 42;
  static constexpr const char* kOldText =
      "\x18SOM0\r\none\r\n\x18SOM1\r\ntwo\r\n\x18SOM2\r\nthree\r\n\x18SOM3\r\nfour\r\n";

  // area1_dir, when given, replaces area 1's directory in the packet (a board shared with
  // other sessions).
  explicit ReplyBoard(std::string area1_dir = "");
  ReplyBoard(const ReplyBoard&) = delete;
  ReplyBoard& operator=(const ReplyBoard&) = delete;

  // Host directories (relative to root) and the DOS paths naming them.
  std::string AreaDos(int k) const;  // area k: 1, 2 offered; 3 not offered
  std::string AreaHost(int k) const { return "AREA" + std::to_string(k); }

  // Writes the bag into the work directory and opens it as the reply slot.
  void OpenBag(const std::string& bytes);
  // Runs the import on the bag.
  void Import(const std::string& bag);
  std::string Screen() { return line.TakeOutput(); }

  std::string ControlBytes(int k) const { return dir.Read(AreaHost(k) + "/MESSAGE.CTL"); }
  std::string DoorUserBytes() const { return dir.Read("WORK/KESTO.CTL"); }

  // Drive C: is the board's directory; the current directory is C:\WORK, the work
  // directory. A path beginning with "/" is a host path.
  MiniBoard board;
  TempDir& dir = board.dir();
  std::string area1_dir;
  DoorSession& s = board.NewSession({}, "");
  TestEnv& env = board.env();
  ScriptedLine& line = board.line();
};

}  // namespace kesto

// A small board in a temporary directory for scenario tests, and a door session on it.
// The directory stands for drive C:; the board lives in C:\GT, outside programs in C:\BIN.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/area_pointer_record.h"
#include "msgbase/message_control_record.h"
#include "platform/env.h"
#include "session/door_session.h"
#include "session/door_user_record.h"
#include "support/board_files.h"
#include "support/scripted_line.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

namespace kesto {

// Lines joined with CR LF, each line ended by one.
std::string CrLf(const std::vector<std::string>& lines);

struct BoardMessage {
  std::string from = "MARY SMITH";
  std::string to = "ALL";
  std::string subject = "Hello";
  uint8_t kind = 0;
  uint8_t killed = 0;
  uint8_t received = 0;
  std::vector<std::string> text = {"Line one.", "Line two."};
};

class MiniBoard {
 public:
  MiniBoard();
  ~MiniBoard();

  TempDir& dir() { return dir_; }
  // Host path of a file below drive C:, e.g. "GT/GT.CNF".
  std::string Host(const std::string& relative) const { return dir_.str() + "/" + relative; }
  void Write(const std::string& relative, const std::string& bytes) { dir_.Write(relative, bytes); }
  std::string Read(const std::string& relative) const { return dir_.Read(relative); }
  bool Exists(const std::string& relative) const { return dir_.Exists(relative); }

  // The standard board: GT.CNF (LN 1, colours, BB, TP, UP), KESTO.CNF (packet KESTO, board
  // "Test_Board", 100, 0), GTUSER.BBS for JOHN DOE (level B, local, 60 minutes, logon 13:40),
  // USER.CTL with JOHN DOE (number 7, level B) and two others, fake programs in C:\BIN, and a
  // GTMDIR.BBS with the one area GENERAL (C:\GT\MSG\GENERAL) where John's pointer is 0.
  void WriteStandard();

  void SetDropLine(const std::string& line) { Write("GT/GTUSER.BBS", CrLf({line})); }
  // A drop-file line for a caller; speed "LOCAL" or e.g. "2400".
  static std::string DropLine(const std::string& first, const std::string& last,
                              const std::string& speed = "LOCAL", bool ansi = true,
                              char level = 'B', bool sysop = false);

  // Area files under relative dir (e.g. "GT/MSG/GENERAL"). WriteControlFile writes
  // MESSAGE.CTL and the GTMSGS texts; WriteControlRecords MESSAGE.CTL alone, as given.
  void WriteControlFile(const std::string& area, int16_t base,
                        const std::vector<BoardMessage>& messages);
  void WriteControlRecords(const std::string& area,
                           const std::vector<MessageControlRecord>& records);
  void WritePointers(const std::string& area, const std::vector<AreaPointerRecord>& records);
  void WriteIndex(const std::string& area, const std::vector<PointerIndexRecord>& records);
  static AreaPointerRecord Pointer(int32_t owner, int16_t last_read, uint8_t dropped = 0,
                                   uint8_t pending = 0, uint16_t hash = 0);
  void WriteUsers(const std::vector<std::pair<std::string, int32_t>>& users, char level = 'B');
  // A caller the door already knows: ZMODEM, 100 messages an area, 500 K, three visits.
  static DoorUserRecord KnownCaller(const std::string& name, int32_t host_user_number);
  // A door user file (e.g. "GT/KESTO.CTL"): the prime record, then the callers.
  void WriteDoorUsers(const std::string& relative, const std::vector<DoorUserRecord>& callers);

  // Environment of the door run (GTPATH, PATH, COMSPEC, KESTO_DRIVE_C).
  std::map<std::string, std::string>& vars() { return vars_; }

  // The host Env of this board: drive C: is the directory, the environment vars().
  std::unique_ptr<Env> HostEnv() const;

  // A fresh session (env, line, session) with these arguments and keys, not started; the
  // clock reads 1991-03-03 (a Sunday) 13:50:00.
  DoorSession& NewSession(const std::vector<std::string>& args, const std::string& keys);
  // The same on an env and a line of the test's own kinds; env wraps HostEnv(). env() and
  // line() then return them (dynamic_cast to reach their own members).
  DoorSession& NewSession(std::unique_ptr<TestEnv> env, std::unique_ptr<ScriptedLine> line,
                          const std::vector<std::string>& args);
  int Run(const std::vector<std::string>& args, const std::string& keys);
  // Runs the session made by NewSession (after a test adjusted its env or line).
  int RunSession();

  TestEnv& env() { return *env_; }
  ScriptedLine& line() { return *line_; }
  DoorSession& session() { return *session_; }

  // KESTO.CTL: a new one is created in the second directory (GT.CNF BB, C:\GT\ALT).
  std::string DoorUserFileBytes() const;
  std::vector<DoorUserRecord> DoorUsers() const;

 private:
  TempDir dir_;
  std::map<std::string, std::string> vars_;
  std::unique_ptr<TestEnv> env_;
  std::unique_ptr<ScriptedLine> line_;
  std::unique_ptr<DoorSession> session_;
};

}  // namespace kesto

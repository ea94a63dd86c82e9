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

  // Area files under relative dir (e.g. "GT/MSG/GENERAL").
  void WriteControlFile(const std::string& area, int16_t base,
                        const std::vector<BoardMessage>& messages);
  void WritePointers(const std::string& area, const std::vector<AreaPointerRecord>& records);
  static AreaPointerRecord Pointer(int32_t owner, int16_t last_read, uint8_t dropped = 0,
                                   uint8_t pending = 0, uint16_t hash = 0);
  void WriteUsers(const std::vector<std::pair<std::string, int32_t>>& users, char level = 'B');

  // Environment of the door run (GTPATH, PATH, COMSPEC, KESTO_DRIVE_C).
  std::map<std::string, std::string>& vars() { return vars_; }

  // A fresh session (env, line, session) with these arguments and keys; the clock reads
  // 1991-03-03 (a Sunday) 13:50:00.
  DoorSession& NewSession(const std::vector<std::string>& args, const std::string& keys);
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
  std::unique_ptr<Env> host_;
  std::unique_ptr<TestEnv> env_;
  std::unique_ptr<ScriptedLine> line_;
  std::unique_ptr<DoorSession> session_;
};

}  // namespace kesto

/*
 * Builds a small board in a directory of its own, runs a door session on it and reads the caller
 * file back. The constructor maps drive C to that directory through vars_, so a file written as
 * GT/GT.CNF is C:\GT\GT.CNF to the door. Records are encoded by the board_files.h functions and
 * have to be written before the run that is to see them. NewSession replaces environment, line and
 * session together, and RunSession then hands that session to RunDoor.
 */
#include "support/mini_board.h"

#include <filesystem>

#include "msgbase/message_text_name.h"
#include "session/host_user_record.h"
#include "door/main_menu.h"

namespace kesto {

std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

MiniBoard::MiniBoard() {
  vars_["GTPATH"] = "C:\\GT";
  vars_["PATH"] = "C:\\BIN";
  vars_["COMSPEC"] = "C:\\BIN\\COMMAND.COM";
  vars_["KESTO_DRIVE_C"] = dir_.str();
}

MiniBoard::~MiniBoard() = default;

std::string MiniBoard::DropLine(const std::string& first, const std::string& last,
                                const std::string& speed, bool ansi, char level, bool sysop) {
  // The level character gets a 1 appended: level 'A' for JOHN DOE starts the line with "A1 JOHN
  // DOE USER". A caller with ANSI gets no word for it; only its absence is written.
  return std::string(1, level) + "1 " + first + " " + last + " " + (sysop ? "SYSOP" : "USER") +
         " " + speed + " 1 01-01-91 60 60 13:40" + (ansi ? "" : " NOANSI");
}

void MiniBoard::WriteStandard() {
  Write("GT/GT.CNF", CrLf({"LN 1", "WB 1", "WF 14", "DV 0", "DU 7", "HB 4", "HF 15", "OB 0",
                           "OF 11", "BG 0", "FG 7", "BB C:\\GT\\ALT", "TP C:\\GT\\DOWNLOAD",
                           "UP C:\\GT\\UPLOAD"}));
  Write("GT/KESTO.CNF", CrLf({"kesto", "Test_Board", "100", "0"}));
  SetDropLine(DropLine("JOHN", "DOE"));
  // JOHN DOE has to match the drop line above; his number 7 also owns a pointer record below,
  // while 9 has none.
  WriteUsers({{"MARY SMITH", 3}, {"JOHN DOE", 7}, {"BOB JONES", 9}});
  for (const char* prog : {"PKZIP.EXE", "PKUNZIP.EXE", "DSZ.EXE", "DWREDIR.COM", "COMMAND.COM"}) {
    std::string p = std::string("BIN/") + prog;
    Write(p, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(Host(p), std::filesystem::perms(0755));
  }
  Write("GT/GTMDIR.BBS", CrLf({" Comment line", "B 1C:\\GT\\MSG\\GENERAL General Chatter"}));
  WriteControlFile("GT/MSG/GENERAL", 0, {});
  WritePointers("GT/MSG/GENERAL", {Pointer(3, 0), Pointer(7, 0)});
  // An empty file puts each directory named in GT.CNF above in place.
  dir_.Write("GT/ALT/.keep", "");
  dir_.Write("GT/DOWNLOAD/.keep", "");
  dir_.Write("GT/UPLOAD/.keep", "");
}

void MiniBoard::WriteUsers(const std::vector<std::pair<std::string, int32_t>>& users,
                           char level) {
  std::vector<HostUserRecord> records;
  for (const auto& [name, number] : users) {
    HostUserRecord& r = records.emplace_back();
    r.Name.Set(name);
    // The character's code is stored, not a digit's value: '5' gives 53.
    r.Level = static_cast<uint8_t>(level);
    r.UserNumber = number;
    // Derived from the number, so a test can work it out: 7 gives 21. The cast keeps the low 16
    // bits.
    r.UserWord = static_cast<uint16_t>(number * 3);
  }
  Write("GT/USER.CTL", HostUserFileBytes(records));
}

void MiniBoard::WriteDoorUsers(const std::string& relative,
                               const std::vector<DoorUserRecord>& callers) {
  Write(relative, kesto::DoorUserFileBytes(callers));
}

void MiniBoard::WriteControlFile(const std::string& area, int16_t base,
                                 const std::vector<BoardMessage>& messages) {
  std::vector<MessageControlRecord> records(1);
  records[0].Number = base;
  std::map<int, std::string> texts;
  for (size_t i = 0; i < messages.size(); ++i) {
    const BoardMessage& m = messages[i];
    // Numbers run on from the base without gaps: with base 100 the third message gets 103.
    int16_t n = static_cast<int16_t>(base + 1 + static_cast<int>(i));
    MessageControlRecord& r = records.emplace_back();
    r.Killed = m.killed;
    r.Number = n;
    r.From.Set(m.from);
    r.To.Set(m.to);
    r.Subject.Set(m.subject);
    r.Date.Set("03-01-91");
    r.Time.Set("12:00");
    r.WeekDay = 6;
    r.Kind = m.kind;
    r.ReceivedFlags = m.received;
    // Messages whose numbers share a text file are gathered under one key, in number order, so
    // each file is written once and whole.
    std::string& text = texts[TextFileNumber(n)];
    text += MarkerLine(TextSlot(n)) + "\r\n";
    for (const std::string& l : m.text) text += l + "\r\n";
  }
  WriteControlRecords(area, records);
  for (const auto& [f, text] : texts) {
    std::string name = std::to_string(f);
    while (name.size() < 5) name.insert(0, "0");
    Write(area + "/GTMSGS/" + name + ".MES", text);
  }
  // Keeps GTMSGS present for an area without messages.
  dir_.Write(area + "/GTMSGS/.keep", "");
}

void MiniBoard::WriteControlRecords(const std::string& area,
                                    const std::vector<MessageControlRecord>& records) {
  Write(area + "/MESSAGE.CTL", ControlFileBytes(records));
}

DoorUserRecord MiniBoard::KnownCaller(const std::string& name, int32_t host_user_number) {
  DoorUserRecord r;
  r.Name = name;
  r.HostUserNumber = host_user_number;
  r.Protocol = 'Z';
  r.MaxPerArea = 100;
  r.MaxPacketK = 500;
  r.Visits = 3;
  return r;
}

AreaPointerRecord MiniBoard::Pointer(int32_t owner, int16_t last_read, uint8_t dropped,
                                     uint8_t pending, uint16_t hash) {
  AreaPointerRecord r;
  r.Owner = owner;
  r.LastRead = last_read;
  r.Dropped = dropped;
  r.AccessPending = pending;
  r.HashCode = hash;
  return r;
}

void MiniBoard::WritePointers(const std::string& area,
                              const std::vector<AreaPointerRecord>& records) {
  Write(area + "/USER_MSG.CTL", PointerFileBytes(records));
}

void MiniBoard::WriteIndex(const std::string& area,
                           const std::vector<PointerIndexRecord>& records) {
  Write(area + "/USER_MSG.IDX", IndexFileBytes(records));
}

std::unique_ptr<Env> MiniBoard::HostEnv() const { return MakeHostEnv(dir_.str(), vars_); }

DoorSession& MiniBoard::NewSession(const std::vector<std::string>& args,
                                   const std::string& keys) {
  return NewSession(std::make_unique<TestEnv>(HostEnv()), std::make_unique<ScriptedLine>(keys),
                    args);
}

DoorSession& MiniBoard::NewSession(std::unique_ptr<TestEnv> env,
                                   std::unique_ptr<ScriptedLine> line,
                                   const std::vector<std::string>& args) {
  // The old session goes first, as it was built on the environment and line that are replaced
  // below.
  session_.reset();
  env_ = std::move(env);
  LocalTime t;
  t.year = 1991;
  t.month = 3;
  t.day = 3;
  t.weekday = 0;
  t.hour = 13;
  t.minute = 50;
  // Set before the session is built, so its constructor already sees the fixed time.
  env_->SetNow(t);
  line_ = std::move(line);
  session_ = std::make_unique<DoorSession>(*env_, *line_, args);
  // Screen belongs to the session, so this can only follow its construction.
  line_->ShownThrough(session_->Screen);
  return *session_;
}

int MiniBoard::Run(const std::vector<std::string>& args, const std::string& keys) {
  NewSession(args, keys);
  return RunSession();
}

// Needs a session from NewSession; calling it directly lets a test change that session before it
// runs.
int MiniBoard::RunSession() { return RunDoor(*session_); }

std::string MiniBoard::DoorUserFileBytes() const {
  // The file in GT wins; the one in GT/ALT is read only when GT holds none.
  return Exists("GT/KESTO.CTL") ? Read("GT/KESTO.CTL") : Read("GT/ALT/KESTO.CTL");
}

std::vector<DoorUserRecord> MiniBoard::DoorUsers() const {
  std::string bytes = DoorUserFileBytes();
  std::vector<DoorUserRecord> out;
  // Stops before a record cut short at the end. In a file laid out by DoorUserFileBytes entry 0 is
  // the prime record, so the first caller is at index 1.
  for (size_t off = 0; off + DoorUserRecord::kEncodedLength <= bytes.size();
       off += DoorUserRecord::kEncodedLength) {
    DoorUserRecord r;
    r.Decode(reinterpret_cast<const uint8_t*>(bytes.data() + off));
    out.push_back(r);
  }
  return out;
}

}  // namespace kesto

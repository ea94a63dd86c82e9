// A session for the caller's screens: a board held in memory (files by DOS path), a scripted
// caller line, and the door user file KESTO.CTL opened the way start-up leaves it.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"
#include "session/door_session.h"
#include "session/door_user_record.h"
#include "support/scripted_line.h"

namespace kesto {

class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<std::string> data, bool fail_reads)
      : data_(std::move(data)), fail_reads_(fail_reads) {}
  Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (fail_reads_) return Status::Error(kDosReadError);
    if (offset >= data_->size()) return Status::Ok();
    *got = std::min<size_t>(n, data_->size() - offset);
    data_->copy(static_cast<char*>(buf), *got, offset);
    return Status::Ok();
  }
  Status WriteAt(uint64_t offset, const void* buf, size_t n) override {
    if (data_->size() < offset + n) data_->resize(offset + n, '\0');
    data_->replace(offset, n, static_cast<const char*>(buf), n);
    return Status::Ok();
  }
  Status Size(uint64_t* size) override {
    *size = data_->size();
    return Status::Ok();
  }
  Status Truncate(uint64_t size) override {
    data_->resize(size);
    return Status::Ok();
  }
  Status Lock() override { return Status::Ok(); }
  Status Unlock() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }

 private:
  std::shared_ptr<std::string> data_;
  bool fail_reads_;
};

// Files by exact DOS path; every other service is inert.
class MemoryEnv : public Env {
 public:
  void Put(const std::string& path, const std::string& bytes) {
    files_[path] = std::make_shared<std::string>(bytes);
  }
  bool Has(const std::string& path) const { return files_.count(path) != 0; }
  std::string Get(const std::string& path) const {
    auto it = files_.find(path);
    return it == files_.end() ? std::string() : *it->second;
  }
  void FailReads(const std::string& path) { failing_.insert(path); }
  // The bytes every open handle of path sees, for changes made as another node would.
  std::string& Shared(const std::string& path) { return *files_.at(path); }
  const std::vector<std::string>& opened() const { return opened_; }

  Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* out) override {
    opened_.push_back(path);
    auto it = files_.find(path);
    if (mode == OpenMode::kCreate) {
      files_[path] = std::make_shared<std::string>();
      it = files_.find(path);
    } else if (it == files_.end()) {
      return Status::Error(kDosFileNotFound);
    }
    *out = std::make_unique<MemoryFile>(it->second, failing_.count(path) != 0);
    return Status::Ok();
  }
  Status DeleteFile(const std::string& path) override {
    return files_.erase(path) ? Status::Ok() : Status::Error(kDosFileNotFound);
  }
  Status MakeDir(const std::string&) override { return Status::Ok(); }
  Status RemoveDir(const std::string&) override { return Status::Ok(); }
  Status ChangeDir(const std::string&) override { return Status::Ok(); }
  Status FindFile(const std::string& path, uint64_t* size) override {
    auto it = files_.find(path);
    if (it == files_.end()) return Status::Error(kDosFileNotFound);
    *size = it->second->size();
    return Status::Ok();
  }
  bool ProgramExists(const std::string&) override { return false; }
  std::string HostPath(const std::string& path) override { return path; }
  bool GetVar(const std::string&, std::string*) override { return false; }
  int64_t FreeBytes() override { return 1 << 30; }
  LocalTime Now() override { return LocalTime(); }
  void Pause(int) override {}
  Status RunChild(const std::string&, const std::string&, uint16_t*) override {
    return Status::Error(kDosFileNotFound);
  }

 private:
  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::set<std::string> failing_;
  std::vector<std::string> opened_;
};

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

inline std::string Encoded(const DoorUserRecord& r) {
  uint8_t raw[DoorUserRecord::kEncodedLength];
  r.Encode(raw);
  return std::string(reinterpret_cast<const char*>(raw), sizeof raw);
}

// KESTO.CTL with its prime record followed by the given callers.
inline std::string DoorUserFileBytes(const std::vector<DoorUserRecord>& callers) {
  DoorUserRecord prime;
  prime.Marker = 0x1A;
  prime.Name = "RECORD PRIME";
  std::string bytes = Encoded(prime);
  for (const DoorUserRecord& r : callers) bytes += Encoded(r);
  return bytes;
}

// A session as start-up leaves it for the caller at record index of `callers` (1-based in
// the file), colours on or off. Open the door user file with OpenDoorUsers once the board's
// files are in place.
struct ScreenSession {
  explicit ScreenSession(bool ansi = false) : session(env, line, {}) {
    session.HomeDir = kHome;
    session.Host.AltDir = kAlt;
    session.Door.MaxPerArea = 100;
    session.Door.PacketName = "KESTO";
    session.Caller.ConnectText = "2400";
    if (ansi) {
      session.AnsiEnabled = true;
      session.AnsiBold = "\x1b[1m";
      session.AnsiReset = "\x1b[0m";
      session.AnsiYellow = "\x1b[33m";
      session.AnsiCyan = "\x1b[36m";
      session.AnsiRed = "\x1b[31m";
    }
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

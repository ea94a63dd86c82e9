#include "session/door_user_file.h"

#include <string>

#include "session/activity_log.h"
#include "session/door_session.h"
#include "session/host_user_record.h"

namespace kesto {

namespace {

constexpr std::string_view kPrimeName = "RECORD PRIME";

void ReadDoorRecord(DoorSession& s, uint64_t index, DoorUserRecord* rec, bool* found) {
  uint8_t raw[DoorUserRecord::kEncodedLength];
  Strict(s.DoorUserFile.Read(index, raw, found));
  if (*found) rec->Decode(raw);
}

// Record 0 of KESTO.CTL holds no caller: only the end-of-file mark and a name.
DoorUserRecord PrimeRecord() {
  DoorUserRecord prime;
  prime.Marker = 0x1A;
  prime.Name = kPrimeName;
  return prime;
}

DoorUserRecord WritePrimeRecord(DoorSession& s) {
  const DoorUserRecord prime = PrimeRecord();
  uint8_t raw[DoorUserRecord::kEncodedLength];
  prime.Encode(raw);
  Strict(s.DoorUserFile.Write(0, raw));
  return prime;
}

// Opens the door user file at name. False when there is no such file; a file that exists
// but cannot be opened or measured ends the run, so that it is never created anew over the
// callers it holds.
bool OpenDoorUserFile(DoorSession& s, const std::string& name) {
  const auto missing = [](const Status& status) {
    return status.code() == kDosFileNotFound || status.code() == kDosPathNotFound;
  };
  // A file missing at the open but there at the look after it was made meanwhile by a node
  // starting at the same moment: opened again, a few times at most.
  constexpr int kTries = 3;
  for (int tries = 1;; ++tries) {
    bool host_opened = false;
    Status st = s.DoorUserFile.Open(s.env, name, OpenMode::kReadWrite, false, &host_opened);
    if (st.ok()) return true;
    if (host_opened || !missing(st)) StrictFailure(st);
    uint64_t size = 0;
    const Status found = s.env.FindFile(name, &size);
    if (missing(found)) return false;
    if (tries == kTries) StrictFailure(st);
  }
}

// Opens KESTO.CTL, or makes it; returns the directory it is in.
std::string OpenOrCreateDoorUserFile(DoorSession& s) {
  const std::string home = s.HomeDir.str() + "KESTO.CTL";
  const std::string alt = s.Host.AltDir.str() + "KESTO.CTL";
  if (OpenDoorUserFile(s, home)) return s.HomeDir.str();
  if (!s.Host.AltDir.empty() && OpenDoorUserFile(s, alt)) return s.Host.AltDir.str();
  // Created where a sysop keeps the door's files when the home directory has none: whole,
  // with its prime record, or not at all, so that a failure never leaves an empty file. A
  // node that made it first meanwhile keeps its file.
  const std::string& target = s.Host.AltDir.empty() ? home : alt;
  uint8_t raw[DoorUserRecord::kEncodedLength];
  PrimeRecord().Encode(raw);
  bool made = false;
  Strict(s.env.CreateWholeFile(
      target, std::string_view(reinterpret_cast<const char*>(raw), sizeof raw), &made));
  Strict(s.DoorUserFile.Open(s.env, target, OpenMode::kReadWrite));
  return s.Host.AltDir.empty() ? s.HomeDir.str() : s.Host.AltDir.str();
}

}  // namespace

void LookUpDoorUser(DoorSession& s) {
  const std::string dir = OpenOrCreateDoorUserFile(s);
  s.FirstVisit = false;

  DoorUserRecord rec;
  bool found = false;
  ReadDoorRecord(s, 0, &rec, &found);
  if (!found) {
    // No whole record 0: a first write that failed left the file empty or cut. Prime it
    // again rather than refuse every later session.
    rec = WritePrimeRecord(s);
    Strict(s.DoorUserFile.Flush());
  }
  if (rec.Name.view() != kPrimeName) FatalError(s, "KESTO.CTL Corrupted");

  // The record holds 30 characters of a name that may have 31: compare what it can hold, or
  // such a caller would get a new record at every call.
  const CountedString<30> key(s.Caller.Name.view());
  bool matched = false;
  for (uint64_t i = 0;; ++i) {
    ReadDoorRecord(s, i, &rec, &found);
    if (!found) break;
    if (rec.Name.view() == key.view()) {
      s.DoorUser = rec;
      s.HostUserNumber = rec.HostUserNumber;
      s.DoorUserIndex = i;
      matched = true;
      break;
    }
  }
  if (!matched) {
    // A new caller's record goes at the file's end: on a shared volume whose client may
    // measure a stale end, it could land on another node's new caller. None is added there.
    const std::string hazard = s.env.AppendHazard(dir);
    if (!hazard.empty()) FatalError(s, "Cannot add a caller to KESTO.CTL safely: " + hazard);
    NewDoorUser(s);
  }

  s.DoorUser.Visits = static_cast<uint16_t>(s.DoorUser.Visits + 1);
  s.DoorUser.LastVisit = s.LogStamp.view();
  WriteDoorUser(s);
}

void NewDoorUser(DoorSession& s) {
  s.FirstVisit = true;
  std::string name = s.UserCtlFromLr ? s.Host.UserCtlDir.str() + "\\USER.CTL"
                                     : s.HomeDir.str() + "USER.CTL";
  RecordFile users(HostUserRecord::kEncodedLength);
  bool host_opened = false;
  Status opened = users.Open(s.env, name, OpenMode::kRead, false, &host_opened);
  // Measuring the file the host opened is a read of it.
  if (host_opened && !opened.ok()) StrictFailure(opened);
  if (!opened.ok()) FatalError(s, "Cannot Find " + name);

  HostUserRecord host;
  bool matched = false;
  uint8_t raw[HostUserRecord::kEncodedLength];
  for (uint64_t i = 0;; ++i) {
    bool found = false;
    Strict(users.Read(i, raw, &found));
    if (!found) break;
    host.Decode(raw);
    std::string host_name;
    if (host.NameText(&host_name) && host_name == s.Caller.Name.view()) {
      matched = true;
      break;
    }
  }
  Strict(users.Close());
  // A caller the BBS does not know must never borrow another user's number: that would read
  // and move someone else's message pointers.
  if (!matched) FatalError(s, "Cannot Find " + std::string(s.Caller.Name.view()) + " in " + name);
  s.Caller.Level = static_cast<char>(host.Level);

  DoorUserRecord rec;
  rec.Marker = 0;
  rec.Name = s.Caller.Name.view();
  rec.BagId = "XXXXXXXXXXXXX";
  rec.HostUserNumber = host.UserNumber;
  rec.HostUserWord = host.UserWord;
  rec.Protocol = 'Y';
  rec.Unattended = 0;
  rec.BagFirst = 1;
  rec.MaxPerArea = s.Door.MaxPerArea;
  rec.OldPackets = 1;
  rec.Visits = 0;
  rec.MaxPacketK = 1024;
  uint8_t out[DoorUserRecord::kEncodedLength];
  rec.Encode(out);
  // Measured and written under the file's lock, as a reply's append to MESSAGE.CTL is: two
  // callers new to the door starting at once on two nodes would otherwise both measure the
  // same end and one would overwrite the other's record. The hold is one measure and one
  // write. A file system without locks gets the plain append.
  IgnoreStatus(s.DoorUserFile.Lock());
  uint64_t index = 0;
  Status appended = s.DoorUserFile.Append(out, &index);
  if (appended.ok()) appended = s.DoorUserFile.Flush();
  IgnoreStatus(s.DoorUserFile.Unlock());
  Strict(appended);
  s.DoorUser = rec;
  s.DoorUserIndex = index;
  s.HostUserNumber = rec.HostUserNumber;
}

void WriteDoorUser(DoorSession& s) {
  DoingScope doing(s, "write the caller's record " + Decimal(s.DoorUserIndex) +
                          " of the door user file KESTO.CTL");
  uint8_t raw[DoorUserRecord::kEncodedLength];
  s.DoorUser.Encode(raw);
  Strict(s.DoorUserFile.Write(s.DoorUserIndex, raw));
  Strict(s.DoorUserFile.Flush());
}

}  // namespace kesto

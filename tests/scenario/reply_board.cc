/*
 * Builds a small message board in a temporary directory, with a door session already past its
 * log-on, so that reply imports run against real files. The constructor writes three areas and the
 * door user file, then creates a packet that offers the caller areas 1 and 2. A bag is then
 * written to the work directory and imported through the session. Control, pointer and index
 * records start from byte patterns that depend on position, so a test can notice a change to a
 * field that should have been left alone.
 */
#include "scenario/reply_board.h"

#include <filesystem>

#include "msgbase/area_pointer_record.h"
#include "packet/packet_file.h"
#include "packet/packet_format.h"
#include "reply/reply_import.h"
#include "session/door_user_record.h"

namespace kesto {

// The two lists run in parallel, so hashes needs an entry for each owner. The pattern shifts by 16
// per record: byte 2 of record 1 starts as 0x40 + 16 + 2 = 0x52. Decoding it first gives the
// fields not set here recognisable values.
std::string PointerFile(const std::vector<int32_t>& owners,
                        const std::vector<uint16_t>& hashes) {
  std::string out;
  for (size_t r = 0; r < owners.size(); ++r) {
    uint8_t raw[AreaPointerRecord::kEncodedLength];
    for (size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<uint8_t>(0x40 + r * 16 + i);
    AreaPointerRecord rec;
    rec.Decode(raw);
    rec.Dropped = 0;
    rec.Owner = owners[r];
    rec.HashCode = hashes[r];
    rec.Encode(raw);
    out.append(reinterpret_cast<const char*>(raw), sizeof raw);
  }
  return out;
}

std::string IndexFile(const std::vector<uint16_t>& hashes) {
  std::string out;
  for (size_t r = 0; r < hashes.size(); ++r) {
    uint8_t raw[PointerIndexRecord::kEncodedLength];
    for (size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<uint8_t>(0x90 + r * 6 + i);
    PointerIndexRecord rec;
    rec.Decode(raw);
    rec.Dropped = 0;
    rec.HashCode = hashes[r];
    rec.Encode(raw);
    out.append(reinterpret_cast<const char*>(raw), sizeof raw);
  }
  return out;
}

namespace {

// Runs in the constructor's initialiser list to make the directory before env receives it, so dir
// must be declared ahead of env in the class.
std::string WorkDir(const TempDir& dir) {
  std::filesystem::create_directories(dir.path() / "WORK");
  return dir.str() + "/WORK";
}

}  // namespace

// The base sets where numbering starts: with base 100 and no messages, the first reply becomes
// 101.
MessageControlRecord PatternRecordZero(int16_t base) {
  uint8_t raw[MessageControlRecord::kEncodedLength];
  for (size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<uint8_t>(0x80 + i);
  MessageControlRecord r;
  r.Decode(raw);
  r.Number = base;
  return r;
}

std::string EncodeControl(const MessageControlRecord& r) {
  uint8_t raw[MessageControlRecord::kEncodedLength];
  r.Encode(raw);
  return std::string(reinterpret_cast<const char*>(raw), sizeof raw);
}

// Index 0 is the base record, so message n of an area with base 0 is at index n. The bytes must
// reach to (index + 1) * 128.
MessageControlRecord DecodeControl(const std::string& bytes, size_t index) {
  MessageControlRecord r;
  r.Decode(reinterpret_cast<const uint8_t*>(bytes.data()) + index * 128);
  return r;
}

// A shared directory changes only the path given out for area 1; the constructor still writes that
// area's files under dir.
std::string ReplyBoard::AreaDos(int k) const {
  if (k == 1 && !area1_dir.empty()) return area1_dir;
  return dir.str() + "/" + AreaHost(k);
}

ReplyBoard::ReplyBoard(std::string shared_area1)
    : area1_dir(std::move(shared_area1)), env(WorkDir(dir)), s(env, line, {}) {
  for (int k = 1; k <= 3; ++k) {
    // Record 0 and messages 1 to 4 make five records, so the next reply gets number 5.
    std::string ctl = EncodeControl(PatternRecordZero(0));
    for (int16_t n = 1; n <= 4; ++n) {
      MessageControlRecord m;
      m.Number = n;
      ctl += EncodeControl(m);
    }
    dir.Write(AreaHost(k) + "/MESSAGE.CTL", ctl);
    dir.Write(AreaHost(k) + "/GTMSGS/00001.MES", kOldText);
    dir.Write(AreaHost(k) + "/USER_MSG.CTL", PointerFile({7, kCaller, 9}, {0x1111, 0x2222, 0x3333}));
    // The index is neither sorted nor in pointer file order, and it holds the caller's hash 0x2222
    // twice.
    dir.Write(AreaHost(k) + "/USER_MSG.IDX", IndexFile({0x2222, 0x1111, 0x3333, 0x2222}));
  }

  s.Door.PacketName = "TESTPK";
  s.Caller.Name = "Pat Caller";
  s.DateText = "03-14-24";
  s.TimeText = "09:26";
  s.DayOfWeek = 5;
  s.InstallationName = "0";
  s.HostUserNumber = kCaller;
  // Readable marks in place of escape sequences let tests compare colours as plain text.
  s.AnsiBold = "{B}";
  s.AnsiReset = "{0}";
  s.AnsiYellow = "{Y}";
  s.AnsiCyan = "{C}";
  s.AnsiRed = "{R}";

  // KESTO.CTL: the prime record and the caller's record 1.
  DoorUserRecord prime;
  prime.Marker = 0x1A;
  prime.Name = "RECORD PRIME";
  DoorUserRecord me;
  me.Name = "Pat Caller";
  me.BagId = "OLDBAG";
  me.HostUserNumber = kCaller;
  me.Protocol = 'Z';
  uint8_t raw[DoorUserRecord::kEncodedLength];
  std::string users;
  prime.Encode(raw);
  users.append(reinterpret_cast<const char*>(raw), sizeof raw);
  me.Encode(raw);
  users.append(reinterpret_cast<const char*>(raw), sizeof raw);
  dir.Write("WORK/KESTO.CTL", users);
  Strict(s.DoorUserFile.Open(env, "KESTO.CTL", OpenMode::kReadWrite));
  // The copy in memory and its index must match record 1 just written, because the import updates
  // both.
  s.DoorUser = me;
  s.DoorUserIndex = 1;

  // The packet: areas 1 (plain) and 2 (concealed) are the caller's.
  CreatePacket(s);
  AreaRecord a1;
  a1.Description = "General";
  a1.AreaDir = AreaDos(1);
  AppendAreaRecord(s, a1);
  AreaRecord a2;
  a2.Description = "Second";
  a2.AreaDir = ConcealPath(AreaDos(2));
  AppendAreaRecord(s, a2);
  // Must equal the number of area records appended above. Area 3 exists on disk but stays out,
  // which gives tests an area the caller was not offered.
  s.Areas.AreaCount = 2;
}

// Leaves the bag open, for tests that call the import themselves and expect it to throw.
void ReplyBoard::OpenBag(const std::string& bytes) {
  dir.Write("WORK/TESTPK.BAG", bytes);
  Strict(s.ReplySlot.Open(env, "TESTPK.BAG"));
}

// Closing the slot lets the same board import another bag, which overwrites the first under the
// same name.
void ReplyBoard::Import(const std::string& bag) {
  OpenBag(bag);
  ImportReplies(s);
  s.ReplySlot.Close();
}

}  // namespace kesto

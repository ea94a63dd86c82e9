/*
 * Builds the files and the session state that a reply import works on. The pattern functions fill
 * records with counting bytes and then set the few fields a test relies on, so any other byte that
 * changes can be noticed. The constructor writes three areas, then the door user file, then the
 * session and its packet; OpenBag and Import run on that finished state.
 */
#include "support/reply_board.h"

#include "msgbase/area_pointer_record.h"
#include "session/session_packet.h"
#include "packet/packet_format.h"
#include "reply/reply_import.h"
#include "session/door_user_record.h"
#include "support/started_session.h"

namespace kesto {

std::vector<AreaPointerRecord> PatternOwners(const std::vector<int32_t>& owners,
                                            const std::vector<uint16_t>& hashes) {
  std::vector<AreaPointerRecord> records =
      PatternPointers(static_cast<int>(owners.size()), 0x40);
  for (size_t r = 0; r < owners.size(); ++r) {
    // The pattern would leave arbitrary values in these three fields. hashes is indexed by owner
    // without a check, so it needs at least as many entries as owners.
    records[r].Dropped = 0;
    records[r].Owner = owners[r];
    records[r].HashCode = hashes[r];
  }
  return records;
}

std::string PointerFile(const std::vector<int32_t>& owners,
                        const std::vector<uint16_t>& hashes) {
  return PointerFileBytes(PatternOwners(owners, hashes));
}

std::vector<PointerIndexRecord> PatternIndex(const std::vector<uint16_t>& hashes) {
  std::vector<PointerIndexRecord> records;
  for (size_t r = 0; r < hashes.size(); ++r) {
    uint8_t raw[PointerIndexRecord::kEncodedLength];
    // Each record starts 6 above the one before: record 0 begins with 90h, record 1 with 96h, and
    // byte 3 of record 2 is 9Fh.
    for (size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<uint8_t>(0x90 + r * 6 + i);
    PointerIndexRecord& rec = records.emplace_back();
    rec.Decode(raw);
    rec.Dropped = 0;
    rec.HashCode = hashes[r];
  }
  return records;
}

std::string IndexFile(const std::vector<uint16_t>& hashes) {
  return IndexFileBytes(PatternIndex(hashes));
}

MessageControlRecord PatternRecordZero(int16_t base) {
  uint8_t raw[MessageControlRecord::kEncodedLength];
  for (size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<uint8_t>(0x80 + i);
  MessageControlRecord r;
  r.Decode(raw);
  // Set after Decode, which would otherwise leave pattern bytes in Number.
  r.Number = base;
  return r;
}

std::string ReplyBoard::AreaDos(int k) const {
  // Only the path given to the session changes; the constructor still fills this board's own AREA1
  // and writes nothing to the shared directory.
  if (k == 1 && !area1_dir.empty()) return area1_dir;
  return dir.str() + "/" + AreaHost(k);
}

ReplyBoard::ReplyBoard(std::string shared_area1) : area1_dir(std::move(shared_area1)) {
  for (int k = 1; k <= 3; ++k) {
    std::vector<MessageControlRecord> ctl = {PatternRecordZero(0)};
    for (int16_t n = 1; n <= 4; ++n) ctl.emplace_back().Number = n;
    board.WriteControlRecords(AreaHost(k), ctl);
    board.Write(AreaHost(k) + "/GTMSGS/00001.MES", kOldText);
    // The caller stands at position 1, between two other owners, which is why PointerRecord is 1
    // below.
    board.WritePointers(AreaHost(k), PatternOwners({7, kCaller, 9}, {0x1111, 0x2222, 0x3333}));
    // The index has another order than the pointer file and holds the caller's hash 2222h twice,
    // at positions 0 and 3, so a position in one file does not serve for the other.
    board.WriteIndex(AreaHost(k), PatternIndex({0x2222, 0x1111, 0x3333, 0x2222}));
  }

  s.DateText = "03-14-24";
  s.TimeText = "09:26";
  s.DayOfWeek = 5;
  s.InstallationName = "0";
  s.HostUserNumber = kCaller;

  // KESTO.CTL: the prime record and the caller's record 1.
  DoorUserRecord me;
  me.Name = "Pat Caller";
  me.BagId = "OLDBAG";
  me.HostUserNumber = kCaller;
  me.Protocol = 'Z';
  board.WriteDoorUsers("WORK/KESTO.CTL", {me});
  // Has to come before the open, which names KESTO.CTL relative to the current directory.
  Strict(env.ChangeDir("C:\\WORK"));
  Strict(s.DoorUserFile.Open(env, "KESTO.CTL", OpenMode::kReadWrite));
  Strict(s.Log.OpenAppend(env, "C:\\KESTO.LOG", /*create=*/true));
  // The copy in memory and the index must agree with the file: record 0 is the prime record, so
  // the caller is 1.
  s.DoorUser = me;
  s.DoorUserIndex = 1;

  // The packet: areas 1 (plain) and 2 (concealed) are the caller's, record 1 of each
  // USER_MSG.CTL is the caller's; the area table holds what start-up found.
  AreaRecord a1;
  a1.Description = "General";
  a1.AreaDir = AreaDos(1);
  a1.PointerRecord = 1;
  AreaRecord a2;
  a2.Description = "Second";
  a2.AreaDir = ConcealPath(AreaDos(2));
  a2.PointerRecord = 1;
  StartedSession{
      .colours = Colours{"{B}", "{0}", "{Y}", "{C}", "{R}"},
      .work_dir = "C:\\WORK",
      .packet_name = "TESTPK",
      .caller_name = "Pat Caller",
      .areas = std::vector<AreaRecord>{a1, a2},
  }.Apply(s);
}

void ReplyBoard::OpenBag(const std::string& bytes) {
  // Written by host path and opened by bare name: both mean the same file, as C:\WORK is the
  // current directory.
  dir.Write("WORK/TESTPK.BAG", bytes);
  Strict(s.ReplySlot.Open(env, "TESTPK.BAG"));
}

void ReplyBoard::Import(const std::string& bag) {
  OpenBag(bag);
  ImportReplies(s);
  // The slot is closed here so that a test can go on to open another bag; the status has no
  // bearing on the import's result.
  IgnoreStatus(s.ReplySlot.Close());
}

}  // namespace kesto

#include "sample_board/sample_board.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "msgbase/area_pointer_record.h"
#include "msgbase/message_control_record.h"
#include "msgbase/message_text_name.h"
#include "sample_board/civil_date.h"
#include "sample_board/host_writer.h"
#include "sample_board/sample_content.h"
#include "sample_board/sample_random.h"
#include "session/host_user_record.h"
#include "util/coding.h"

namespace kesto {

namespace {

constexpr char kHomeDos[] = "C:\\GT";
constexpr char kCallerLevel = 'B';
constexpr char kPacketName[] = "SAMPLE";
constexpr char kBoardNameLine[] = "Harbor_Light_BBS";
constexpr char kTags[] = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kMaxAreas = 9999;         // directory names AREAnnnn
constexpr int kMaxMessages = 32767;     // message numbers are signed 16-bit, Base 0
constexpr size_t kMaxNameLength = 30;   // USER.CTL and the door user file hold 30

// Streams of the generator, one per part of the board.
enum Stream : uint64_t { kUsersStream = 1, kDropStream = 2, kAreaPlanStream = 3 };
uint64_t AreaStream(int area, int part) { return 1000 + static_cast<uint64_t>(area) * 4 + part; }

struct BoardUser {
  std::string name;
  char level = 'C';
  int32_t number = 0;
  uint16_t word = 0;
};

// Maps a path on drive C: to the host directory standing for it.
std::string HostPathOf(const std::string& root, const std::string& dos) {
  std::string rest = dos.substr(2);  // drop "C:"
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return root + rest;
}

bool MakeDirs(const std::string& host_path, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(host_path, ec);
  if (ec) {
    *error = "cannot create directory " + host_path + ": " + ec.message();
    return false;
  }
  return true;
}

std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// HH:MM with the hour padded by a blank below 10, the way the BBS writes clock times into
// the drop file.
std::string PaddedClock(int hour, int minute) {
  std::string t = BbsTimeText(hour, minute);
  if (hour < 10) t[0] = ' ';
  return t;
}

bool SplitCaller(const std::string& caller, std::string* first, std::string* last,
                 std::string* error) {
  bool ok = !caller.empty() && caller.size() <= kMaxNameLength;
  size_t blanks = 0;
  for (size_t i = 0; ok && i < caller.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(caller[i]);
    if (c == ' ') {
      ++blanks;
      ok = i > 0 && i + 1 < caller.size() && caller[i - 1] != ' ';
    } else {
      ok = c > ' ' && c != 0x7F && c != ';';
    }
  }
  if (!ok || blanks > 1) {
    *error = "the caller must be one or two words of at most 30 characters in all, without ';'";
    return false;
  }
  size_t blank = caller.find(' ');
  *first = caller.substr(0, blank);
  *last = blank == std::string::npos ? "" : caller.substr(blank + 1);
  return true;
}

bool CheckOptions(const SampleBoardOptions& o, std::string* error) {
  if (o.areas < 0 || o.areas > kMaxAreas) {
    *error = "areas must be 0 to " + std::to_string(kMaxAreas);
    return false;
  }
  if (o.messages_per_area < 0 || o.messages_per_area > kMaxMessages) {
    *error = "messages per area must be 0 to " + std::to_string(kMaxMessages);
    return false;
  }
  if (o.com_port < 0) {
    *error = "the COM port must be 0 (none) or a port number";
    return false;
  }
  return true;
}

SampleAreaRole RoleOf(int i) {
  if (i % 10 == 2) return SampleAreaRole::kAboveLevel;
  if (i == 4 || i % 20 == 14) return SampleAreaRole::kNotTaken;
  if (i == 5) return SampleAreaRole::kPending;
  return SampleAreaRole::kTaken;
}

class BoardWriter {
 public:
  BoardWriter(const std::string& root, const SampleBoardOptions& o, SampleBoardLayout* layout,
              std::string* error)
      : root_(root), o_(o), layout_(layout), error_(error) {}

  bool Run();

 private:
  bool WriteText(const std::string& dos_path, const std::vector<std::string>& lines);
  bool Finish(HostWriter* w);
  void PlanUsers();
  void PlanAreas();
  std::string DropLine();
  bool WriteHostConfig();
  bool WriteDoorConfig();
  bool WriteUsers();
  bool WriteAreaList();
  bool WriteArea(SampleArea* area, int index);
  bool WritePointers(SampleArea* area, int index, int* flags_pointer);
  bool WriteMessages(SampleArea* area, int index, int flags_pointer);

  std::string root_;
  const SampleBoardOptions& o_;
  SampleBoardLayout* layout_;
  std::string* error_;
  std::string first_, last_;
  std::vector<BoardUser> users_;   // USER.CTL order
  std::vector<int> others_;        // indices into users_ of everybody but the caller
};

bool BoardWriter::Finish(HostWriter* w) {
  layout_->bytes_written += w->bytes_written();
  return w->Close(error_);
}

bool BoardWriter::WriteText(const std::string& dos_path, const std::vector<std::string>& lines) {
  HostWriter w;
  if (!w.Create(HostPathOf(root_, dos_path), error_)) return false;
  for (const std::string& line : lines) w.WriteLine(line);
  return Finish(&w);
}

void BoardWriter::PlanUsers() {
  SampleRandom rng(o_.seed, kUsersStream);
  std::vector<std::string> names;
  for (const std::string& n : SampleUserNames()) {
    if (n != layout_->caller) names.push_back(n);
  }
  // The caller is never the first record, so looking the caller up takes a search.
  size_t caller_at = 1 + o_.seed % names.size();
  names.insert(names.begin() + static_cast<std::ptrdiff_t>(caller_at), layout_->caller);
  static const char kLevels[] = "BBBCCDE";
  for (size_t i = 0; i < names.size(); ++i) {
    BoardUser u;
    u.name = names[i];
    u.level = i == 0 ? 'A' : kLevels[rng.Below(sizeof kLevels - 1)];
    u.number = static_cast<int32_t>(i + 1);
    u.word = static_cast<uint16_t>(rng.Below(65536));
    if (i == caller_at) {
      u.level = kCallerLevel;
    } else {
      others_.push_back(static_cast<int>(i));
    }
    users_.push_back(u);
  }
  layout_->users = static_cast<int>(users_.size());
  layout_->caller_user_record = static_cast<int>(caller_at);
  layout_->caller_user_number = users_[caller_at].number;
  layout_->caller_level = kCallerLevel;
}

void BoardWriter::PlanAreas() {
  SampleRandom rng(o_.seed, kAreaPlanStream);
  for (int i = 0; i < o_.areas; ++i) {
    SampleArea a;
    SampleAreaNaming(i, &a.name, &a.description);
    a.dir_dos = std::string(kHomeDos) + "\\MSG\\" + a.name;
    a.dir_host = HostPathOf(root_, a.dir_dos);
    a.role = RoleOf(i);
    a.level = a.role == SampleAreaRole::kAboveLevel ? 'A' : static_cast<char>('B' + rng.Below(3));
    a.tag = kTags[i % (sizeof kTags - 1)];
    a.messages = o_.messages_per_area;
    layout_->areas.push_back(a);
  }
}

std::string BoardWriter::DropLine() {
  SampleRandom rng(o_.seed, kDropStream);
  int limit = rng.Between(45, 120);
  int left = rng.Between(10, limit + 15);
  int logon_hour = rng.Between(0, 23), logon_minute = rng.Between(0, 59);
  CivilDate last_call = CivilFromDays(DaysFromCivil({1994, 1, 1}) + rng.Between(0, 364));
  int call_hour = rng.Between(0, 23), call_minute = rng.Between(0, 59);
  layout_->time_allowed = static_cast<int16_t>(std::min(limit, left));
  layout_->logon_minutes = static_cast<int16_t>(logon_hour * 60 + logon_minute);
  // level, first and last name (a lone name is followed by ";"), graphics, speed, date and
  // time of the last call, the two minute counts, and the logon time.
  return std::string(1, kCallerLevel) + " " + first_ + " " + (last_.empty() ? ";" : last_) +
         " " + (o_.ansi ? "ANSI" : "NOANSI") + " " + (o_.local ? "LOCAL" : "9600,19200") + " " +
         BbsDateText(last_call) + " " + PaddedClock(call_hour, call_minute) + " " +
         std::to_string(limit) + " " + std::to_string(left) + " " +
         PaddedClock(logon_hour, logon_minute);
}

bool BoardWriter::WriteHostConfig() {
  const std::string home = kHomeDos;
  std::vector<std::string> lines = {"SN " + users_[0].name, "BN " + layout_->board_name};
  if (o_.com_port != 0) lines.push_back("CM " + std::to_string(o_.com_port));
  std::vector<std::string> rest = {
      "LN " + std::to_string(o_.node),
      "WB 1", "WF 14", "DV 0", "DU 11", "HB 4", "HF 15", "OB 0", "OF 10", "BG 0", "FG 7",
      "BB " + home,
      "TP " + layout_->download_dos,
      "UP " + layout_->upload_dos,
      "LR " + home,
      "MP 3",
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  return WriteText(home + "\\GT.CNF", lines);
}

bool BoardWriter::WriteDoorConfig() {
  return WriteText(std::string(kHomeDos) + "\\KESTO.CNF",
                   {std::string(kPacketName) + " Packet name",
                    std::string(kBoardNameLine) + " Board name shown in the reader",
                    std::to_string(o_.max_per_area) + " Most messages bagged per area",
                    std::to_string(o_.min_free_k) + " Least free disk space, in K"});
}

bool BoardWriter::WriteUsers() {
  HostWriter w;
  if (!w.Create(HostPathOf(root_, std::string(kHomeDos) + "\\USER.CTL"), error_)) return false;
  std::array<uint8_t, HostUserRecord::kEncodedLength> bytes;
  for (const BoardUser& u : users_) {
    HostUserRecord r;
    r.Name.Set(u.name);
    r.Level = static_cast<uint8_t>(u.level);
    r.UserNumber = u.number;
    r.UserWord = u.word;
    r.Encode(bytes.data());
    w.Write(bytes.data(), bytes.size());
  }
  return Finish(&w);
}

bool BoardWriter::WriteAreaList() {
  std::vector<std::string> lines = {
      " Message areas of Harbor Light BBS: level, tag, directory, description"};
  for (size_t i = 0; i < layout_->areas.size(); ++i) {
    const SampleArea& a = layout_->areas[i];
    std::string prefix = i % 7 == 1 ? "*" : i % 11 == 8 ? "=" : "";
    lines.push_back(prefix + a.level + " " + a.tag + a.dir_dos + Blanks(i % 6 == 3 ? 2 : 1) +
                    a.description);
  }
  return WriteText(std::string(kHomeDos) + "\\GTMDIR.BBS", lines);
}

// USER_MSG.CTL and USER_MSG.IDX. *flags_pointer gets the pointer the received marks of the
// caller's messages follow (also for areas where the door sees none).
bool BoardWriter::WritePointers(SampleArea* area, int index, int* flags_pointer) {
  SampleRandom rng(o_.seed, AreaStream(index, 0));
  const int n = area->messages;
  auto share = [&](int lo, int hi) { return n * rng.Between(lo, hi) / 100; };

  // Members in USER.CTL order: the sysop always, the others by chance; the caller's record
  // goes to a varying place, the last one in the second area.
  std::vector<int> members;
  for (size_t k = 0; k < others_.size(); ++k) {
    if (k == 0 || rng.Percent(70) || (index == 0 && k == 1)) members.push_back(others_[k]);
  }
  bool caller_has_record = area->role == SampleAreaRole::kTaken ||
                           area->role == SampleAreaRole::kPending || index == 4;
  int caller_at = -1;
  if (caller_has_record) {
    caller_at = index == 1 ? static_cast<int>(members.size())
                           : static_cast<int>(rng.Below(static_cast<uint32_t>(members.size() + 1)));
    members.insert(members.begin() + caller_at, layout_->caller_user_record);
  }

  std::vector<AreaPointerRecord> records;
  std::vector<uint16_t> hashes;
  *flags_pointer = share(30, 60);
  for (size_t k = 0; k < members.size(); ++k) {
    AreaPointerRecord r;
    r.Owner = users_[static_cast<size_t>(members[k])].number;
    for (uint8_t& b : r.Unused3) b = static_cast<uint8_t>(rng.Below(256));
    for (uint8_t& b : r.Unused12) b = static_cast<uint8_t>(rng.Below(256));
    uint16_t hash;
    do {
      hash = static_cast<uint16_t>(1 + rng.Below(65535));
    } while (std::find(hashes.begin(), hashes.end(), hash) != hashes.end());
    hashes.push_back(hash);
    r.HashCode = hash;
    if (static_cast<int>(k) == caller_at) {
      switch (area->role) {
        case SampleAreaRole::kTaken:
          r.LastRead = static_cast<int16_t>(share(5, 66));
          break;
        case SampleAreaRole::kPending:
          r.LastRead = static_cast<int16_t>(share(0, 30));
          r.AccessPending = 1;
          break;
        default:  // a caller who left the area
          r.LastRead = static_cast<int16_t>(share(10, 50));
          r.Dropped = 1;
          break;
      }
      area->caller_record = caller_at;
      area->caller_dropped = r.Dropped == 1;
      area->caller_pending = r.AccessPending == 1;
      area->caller_last_read = r.Dropped == 1 ? -1 : r.LastRead;
      *flags_pointer = r.LastRead;
    } else {
      r.LastRead = static_cast<int16_t>(share(0, 100));
      r.Dropped = rng.Percent(10) ? 1 : 0;
      // Another member waits for access in the first area, beside the caller's own record.
      bool first_other = index == 0 && members[k] == others_[1];
      r.AccessPending = first_other || rng.Percent(5) ? 1 : 0;
    }
    records.push_back(r);
  }
  area->pointer_records = static_cast<int>(records.size());

  HostWriter ctl;
  if (!ctl.Create(area->dir_host + "/USER_MSG.CTL", error_)) return false;
  std::array<uint8_t, AreaPointerRecord::kEncodedLength> bytes;
  for (const AreaPointerRecord& r : records) {
    r.Encode(bytes.data());
    ctl.Write(bytes.data(), bytes.size());
  }
  if (!Finish(&ctl)) return false;

  // The index: record 0 unused, then one entry per pointer record in hash order, each
  // naming its record's position in its unused bytes.
  std::vector<size_t> order(records.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](size_t x, size_t y) { return records[x].HashCode < records[y].HashCode; });
  HostWriter idx;
  if (!idx.Create(area->dir_host + "/USER_MSG.IDX", error_)) return false;
  std::array<uint8_t, PointerIndexRecord::kEncodedLength> ibytes;
  PointerIndexRecord unused;
  unused.Encode(ibytes.data());
  idx.Write(ibytes.data(), ibytes.size());
  for (size_t k : order) {
    PointerIndexRecord e;
    e.Dropped = records[k].Dropped;
    e.HashCode = records[k].HashCode;
    EncodeU16(e.Unused4, static_cast<uint16_t>(k));
    e.Encode(ibytes.data());
    idx.Write(ibytes.data(), ibytes.size());
  }
  return Finish(&idx);
}

bool BoardWriter::WriteMessages(SampleArea* area, int index, int flags_pointer) {
  SampleRandom rng(o_.seed, AreaStream(index, 1));
  const std::string& caller = layout_->caller;
  auto other = [&]() -> const std::string& {
    return users_[static_cast<size_t>(others_[rng.Below(static_cast<uint32_t>(others_.size()))])].name;
  };

  HostWriter ctl;
  if (!ctl.Create(area->dir_host + "/MESSAGE.CTL", error_)) return false;
  std::array<uint8_t, MessageControlRecord::kEncodedLength> bytes;
  MessageControlRecord zero;  // Base 0
  zero.Encode(bytes.data());
  ctl.Write(bytes.data(), bytes.size());

  // Recent messages, for replies: a fixed ring, so memory stays the same for any size.
  struct Recent {
    int number = 0;
    std::string from, subject;
  };
  std::array<Recent, 16> recent;
  int recent_count = 0;

  int64_t minutes = (DaysFromCivil({1994, 1, 1}) + o_.seed % 365 + rng.Below(20)) * 1440 +
                    rng.Between(7 * 60, 18 * 60);
  HostWriter mes;
  std::string body;
  for (int n = 1; n <= area->messages; ++n) {
    MessageControlRecord r;
    r.Number = static_cast<int16_t>(n);
    std::string from, to;
    bool priv = false;
    int kind = static_cast<int>(rng.Below(100));
    if (kind < 6) {  // private to the caller
      from = other(), to = caller, priv = true;
    } else if (kind < 12) {  // private between two others
      from = other();
      do to = other(); while (to == from && others_.size() > 1);
      priv = true;
    } else if (kind < 18) {  // public, addressed to the caller
      from = other(), to = caller;
    } else if (kind < 23) {  // written by the caller
      from = caller, to = rng.Percent(40) ? "ALL" : other();
      priv = to != "ALL" && rng.Percent(30);
    } else {
      from = other(), to = rng.Percent(55) ? "ALL" : other();
    }
    if (to == from && to != caller) to = "ALL";

    // A message to somebody answers that person's recent message when there is one.
    const Recent* answered = nullptr;
    if (to != "ALL" && rng.Percent(70)) {
      for (int k = 0; k < recent_count && answered == nullptr; ++k) {
        const Recent& c = recent[static_cast<size_t>((n - 2 - k) % 16)];
        if (c.from == to) answered = &c;
      }
    }
    std::string subject = answered ? ReplySubject(answered->subject) : SampleSubject(rng);
    if (answered) r.Reference[3] = static_cast<int16_t>(answered->number);

    minutes += rng.Between(4, 300);
    int64_t days = minutes / 1440;
    int minute_of_day = static_cast<int>(minutes % 1440);
    r.From.Set(from);
    r.To.Set(to);
    r.Subject.Set(subject);
    r.Date.Set(BbsDateText(CivilFromDays(days)));
    r.Time.Set(BbsTimeText(minute_of_day / 60, minute_of_day % 60));
    r.WeekDay = static_cast<uint8_t>(BbsWeekDay(days));
    r.Kind = priv ? 1 : (to == "ALL" && rng.Percent(8) ? 2 : 0);
    r.Killed = rng.Percent(4) ? 1 : 0;
    uint8_t flags = rng.Percent(80) ? 0 : (rng.Percent(50) ? 16 : 32);
    if (to == caller ? n <= flags_pointer : to != "ALL" && rng.Percent(60)) flags |= 1;
    r.ReceivedFlags = flags;

    body.clear();
    int lines = AppendSampleBody(rng, {from, answered ? answered->from : ""}, &body);
    EncodeU16(r.Unused114, static_cast<uint16_t>(lines));
    r.Encode(bytes.data());
    ctl.Write(bytes.data(), bytes.size());

    int slot = TextSlot(static_cast<int16_t>(n));
    if (slot == 0) {
      if (mes.is_open() && !Finish(&mes)) return false;
      std::string path = HostPathOf(root_, TextFileName(area->dir_dos, static_cast<int16_t>(n)));
      if (!mes.Create(path, error_)) return false;
    }
    mes.WriteLine(MarkerLine(slot));
    mes.Write(body);

    bool readable = r.Killed != 1 && (!priv || from == caller || to == caller);
    if (r.Killed != 1) {
      if (priv && to == caller && from != caller) ++area->private_to_caller;
      if (priv && to != caller && from != caller) ++area->private_others;
      if (!priv && to == caller) ++area->public_to_caller;
      if (from == caller) ++area->from_caller;
    } else {
      ++area->killed;
    }
    if (area->role == SampleAreaRole::kTaken && n > area->caller_last_read && readable) {
      ++area->new_readable;
      if (priv && to == caller && from != caller) ++area->new_private_to_caller;
    }

    Recent& slot_entry = recent[static_cast<size_t>((n - 1) % 16)];
    slot_entry.number = n;
    slot_entry.from = from;
    slot_entry.subject = subject;
    recent_count = std::min(recent_count + 1, 16);
  }
  if (mes.is_open() && !Finish(&mes)) return false;
  return Finish(&ctl);
}

bool BoardWriter::WriteArea(SampleArea* area, int index) {
  if (!MakeDirs(area->dir_host + "/GTMSGS", error_)) return false;
  int flags_pointer = 0;
  return WritePointers(area, index, &flags_pointer) &&
         WriteMessages(area, index, flags_pointer);
}

bool BoardWriter::Run() {
  if (!CheckOptions(o_, error_) || !SplitCaller(o_.caller, &first_, &last_, error_)) return false;
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(root_, ec);
  if (ec) {
    *error_ = "cannot resolve " + root_ + ": " + ec.message();
    return false;
  }
  *layout_ = SampleBoardLayout();
  layout_->root = abs.lexically_normal().string();
  while (layout_->root.size() > 1 && layout_->root.back() == '/') layout_->root.pop_back();
  root_ = layout_->root;
  layout_->home_dos = kHomeDos;
  layout_->home_host = HostPathOf(root_, kHomeDos);
  layout_->download_dos = std::string(kHomeDos) + "\\DOWNLOAD";
  layout_->download_host = HostPathOf(root_, layout_->download_dos);
  layout_->upload_dos = std::string(kHomeDos) + "\\UPLOAD";
  layout_->upload_host = HostPathOf(root_, layout_->upload_dos);
  layout_->caller = o_.caller;
  layout_->packet_name = kPacketName;
  layout_->board_name = kBoardNameLine;
  std::replace(layout_->board_name.begin(), layout_->board_name.end(), '_', ' ');

  if (!MakeDirs(layout_->download_host, error_) || !MakeDirs(layout_->upload_host, error_) ||
      !MakeDirs(layout_->home_host + "/MSG", error_)) {
    return false;
  }
  PlanUsers();
  PlanAreas();
  layout_->drop_line = DropLine();
  if (!WriteHostConfig() || !WriteDoorConfig() ||
      !WriteText(std::string(kHomeDos) + "\\GTUSER.BBS", {layout_->drop_line}) ||
      !WriteUsers() || !WriteAreaList() ||
      !WriteText(std::string(kHomeDos) + "\\KESTO.HLP",
                 SampleHelpLines(layout_->board_name, layout_->packet_name)) ||
      !WriteText(std::string(kHomeDos) + "\\GTBYE.CBS",
                 SampleGoodbyeLines(layout_->board_name, true)) ||
      !WriteText(std::string(kHomeDos) + "\\GTBYE.BBS",
                 SampleGoodbyeLines(layout_->board_name, false))) {
    return false;
  }
  for (size_t i = 0; i < layout_->areas.size(); ++i) {
    if (!WriteArea(&layout_->areas[i], static_cast<int>(i))) return false;
  }
  return true;
}

}  // namespace

int SampleBoardLayout::CallerAreaCount() const {
  return static_cast<int>(std::count_if(areas.begin(), areas.end(), [](const SampleArea& a) {
    return a.role != SampleAreaRole::kAboveLevel;
  }));
}

bool WriteSampleBoard(const std::string& root, const SampleBoardOptions& o,
                      SampleBoardLayout* layout, std::string* error) {
  BoardWriter writer(root, o, layout, error);
  return writer.Run();
}

std::vector<std::string> SampleBoardEnvironment(const SampleBoardLayout& layout) {
  return {"KESTO_DRIVE_C=" + layout.root, "GTPATH=" + layout.home_dos};
}

}  // namespace kesto

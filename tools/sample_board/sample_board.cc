/*
 * Lays a whole sample board out under one host directory, with everything in it following from the
 * options and the seed. WriteSampleBoard hands the work to a BoardWriter, whose Run checks the
 * options, fixes the paths, plans the users and areas, and then writes the files. The shared
 * SampleBoardLayout carries the plan from step to step: the planners fill it, the file writers
 * read it back, and WriteSampleArea completes each area's entry. The reply packet comes last
 * because it uses pointer record numbers that exist only after that. The first step that fails
 * ends the run.
 */
#include "sample_board/sample_board.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "kesto_packet/archive.h"
#include "kesto_packet/bag_writer.h"
#include "sample_board/civil_date.h"
#include "sample_board/drive_c_path.h"
#include "sample_board/host_writer.h"
#include "sample_board/sample_area.h"
#include "sample_board/sample_content.h"
#include "sample_board/sample_random.h"
#include "session/host_user_record.h"

namespace kesto {

namespace {

constexpr char kHomeDos[] = "C:\\GT";
// Goes into the drop line, the caller's USER.CTL record and the layout, which must agree.
// PlanAreas counts on it too: level A lies above it, while B to D, the levels of the other areas,
// do not.
constexpr char kCallerLevel = 'B';
// One name serves the KESTO.CNF entry, the .PCK archive and the .BAG member inside it, so the
// three cannot drift apart.
constexpr char kPacketName[] = "SAMPLE";
constexpr char kBoardNameLine[] = "Harbor_Light_BBS";
constexpr char kSampleBagId[] = "HARBOR-000001";
constexpr time_t kReplyPacketTime = 770472000;  // 1 June 1994: same options, same bytes
constexpr char kTags[] = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// SampleAreaNaming puts four digits after AREA, which just fills the eight characters of a DOS
// directory name; with this limit the highest index is 9998.
constexpr int kMaxAreas = 9999;        // directory names AREAnnnn
constexpr int kMaxMessages = 32767;    // message numbers are signed 16-bit, Base 0
constexpr size_t kMaxNameLength = 30;  // USER.CTL and the door user file hold 30

// Streams of the generator, one per part of the board.
enum Stream : uint64_t { kUsersStream = 1, kDropStream = 2, kAreaPlanStream = 3 };

// Creates missing parents as well. For a directory that already exists create_directories returns
// false without setting ec, so ec decides and not the result; otherwise a second run over the same
// root would stop here.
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

// On failure first and last are left as they were.
bool SplitCaller(const std::string& caller, std::string* first, std::string* last,
                 std::string* error) {
  bool ok = !caller.empty() && caller.size() <= kMaxNameLength;
  size_t blanks = 0;
  for (size_t i = 0; ok && i < caller.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(caller[i]);
    if (c == ' ') {
      ++blanks;
      // A blank needs a character on either side and may not follow another blank, so the split
      // below cannot yield an empty word.
      ok = i > 0 && i + 1 < caller.size() && caller[i - 1] != ' ';
    } else {
      // Control characters and DEL are refused, and so is ';', because DropLine writes it in place
      // of a missing last name. Bytes from 0x80 up are accepted.
      ok = c > ' ' && c != 0x7F && c != ';';
    }
  }
  if (!ok || blanks > 1) {
    *error = "the caller must be one or two words of at most 30 characters in all, without ';'";
    return false;
  }
  // "JOHN DOE" splits at index 4. For a single word find returns npos, so substr takes the whole
  // name and the last name becomes empty.
  size_t blank = caller.find(' ');
  *first = caller.substr(0, blank);
  *last = blank == std::string::npos ? "" : caller.substr(blank + 1);
  return true;
}

// Runs before the layout or the disk is touched. Zero areas is allowed: GTMDIR.BBS then has just
// its heading line, and no reply packet is written.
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

// With six areas, 0, 1 and 3 are taken, 2 is above the caller's level, 4 is not taken and 5 is
// pending. Further on, 12 and 22 are above the level, and 14 and 34 are not taken.
SampleAreaRole RoleOf(int i) {
  if (i % 10 == 2) return SampleAreaRole::kAboveLevel;
  if (i == 4 || i % 20 == 14) return SampleAreaRole::kNotTaken;
  if (i == 5) return SampleAreaRole::kPending;
  return SampleAreaRole::kTaken;
}

// Holds the state of one run. The options are kept by reference, the layout and error text by
// pointer, so all three must outlive the writer. root_ starts as given and becomes an absolute
// path in Run before any path is derived from it.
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
  bool WriteReplyPacket();

  std::string root_;
  const SampleBoardOptions& o_;
  SampleBoardLayout* layout_;
  std::string* error_;
  std::string first_, last_;
  SampleAreaInput areas_;  // the users, and what every area shares
};

// The byte count is taken before closing, so a file is counted even when Close fails.
bool BoardWriter::Finish(HostWriter* w) {
  layout_->bytes_written += w->bytes_written();
  return w->Close(error_);
}

bool BoardWriter::WriteText(const std::string& dos_path, const std::vector<std::string>& lines) {
  HostWriter w;
  if (!w.Create(DriveCHostPath(root_, dos_path), error_)) return false;
  for (const std::string& line : lines) w.WriteLine(line);
  return Finish(&w);
}

// Needs layout_->caller to be set. The lists it fills in areas_ are read by the configuration,
// user file and reply packet writers and by WriteSampleArea.
void BoardWriter::PlanUsers() {
  SampleRandom rng(o_.seed, kUsersStream);
  std::vector<std::string> names;
  for (const std::string& n : SampleUserNames()) {
    // A caller who has one of the sample names takes it over, so that name does not appear twice
    // in the user file.
    if (n != layout_->caller) names.push_back(n);
  }
  // The caller is never the first record, so looking the caller up takes a search.
  size_t caller_at = 1 + o_.seed % names.size();
  // The position runs from 1 to the end of the list. Seed 1 with twelve other names gives 1 + 1 %
  // 12 = 2, that is record index 2 and user number 3.
  names.insert(names.begin() + static_cast<std::ptrdiff_t>(caller_at), layout_->caller);
  static const char kLevels[] = "BBBCCDE";
  for (size_t i = 0; i < names.size(); ++i) {
    SampleUser u;
    u.name = names[i];
    // Record 0 is the sysop and draws no level. The others pick one of seven letters, the
    // terminating null being left out of the count, so B has three chances in seven.
    u.level = i == 0 ? 'A' : kLevels[rng.Below(sizeof kLevels - 1)];
    u.number = static_cast<int32_t>(i + 1);
    u.word = static_cast<uint16_t>(rng.Below(65536));
    // The caller's level is drawn like the rest and then replaced. Index 0 is never the caller, so
    // others begins with the sysop, as SampleAreaInput requires.
    if (i == caller_at) {
      u.level = kCallerLevel;
    } else {
      areas_.others.push_back(static_cast<int>(i));
    }
    areas_.users.push_back(u);
  }
  layout_->users = static_cast<int>(areas_.users.size());
  layout_->caller_user_record = static_cast<int>(caller_at);
  layout_->caller_user_number = areas_.users[caller_at].number;
  layout_->caller_level = kCallerLevel;
}

void BoardWriter::PlanAreas() {
  SampleRandom rng(o_.seed, kAreaPlanStream);
  for (int i = 0; i < o_.areas; ++i) {
    SampleArea a;
    SampleAreaNaming(i, &a.name, &a.description);
    a.dir_dos = std::string(kHomeDos) + "\\MSG\\" + a.name;
    a.dir_host = DriveCHostPath(root_, a.dir_dos);
    a.role = RoleOf(i);
    // An area above the caller's level gets A without a draw; the rest get B, C or D.
    a.level = a.role == SampleAreaRole::kAboveLevel ? 'A' : static_cast<char>('B' + rng.Below(3));
    // There are 35 tags, so area 34 gets Z and area 35 starts again at 1.
    a.tag = kTags[i % (sizeof kTags - 1)];
    a.messages = o_.messages_per_area;
    layout_->areas.push_back(a);
  }
}

// Also sets time_allowed and logon_minutes in the layout, so they match the text returned. Each
// draw stands in its own statement or declarator, which fixes the order; inside the long
// expression below it would not be fixed.
std::string BoardWriter::DropLine() {
  SampleRandom rng(o_.seed, kDropStream);
  int limit = rng.Between(45, 120);
  int left = rng.Between(10, limit + 15);
  int logon_hour = rng.Between(0, 23), logon_minute = rng.Between(0, 59);
  // The logon time is drawn even when the option replaces it, so the last-call date and time drawn
  // afterwards stay the same for a seed. An option of 1500 wraps past midnight: 1500 / 60 % 24 = 1
  // and 1500 % 60 = 0, written as " 1:00".
  if (o_.logon_minutes >= 0) {
    logon_hour = o_.logon_minutes / 60 % 24;
    logon_minute = o_.logon_minutes % 60;
  }
  // 1994 has 365 days, so an offset of 0 to 364 stays within the year.
  CivilDate last_call = CivilFromDays(DaysFromCivil({1994, 1, 1}) + rng.Between(0, 364));
  int call_hour = rng.Between(0, 23), call_minute = rng.Between(0, 59);
  // The second count may exceed the first: with 60 and 70 the line carries both and the layout
  // records 60.
  layout_->time_allowed = static_cast<int16_t>(std::min(limit, left));
  layout_->logon_minutes = static_cast<int16_t>(logon_hour * 60 + logon_minute);
  // level, first and last name (a lone name is followed by ";"), graphics, speed, date and
  // time of the last call, the two minute counts, and the logon time.
  return std::string(1, kCallerLevel) + " " + first_ + " " + (last_.empty() ? ";" : last_) + " " +
         (o_.ansi ? "ANSI" : "NOANSI") + " " + (o_.local ? "LOCAL" : "9600,19200") + " " +
         BbsDateText(last_call) + " " + PaddedClock(call_hour, call_minute) + " " +
         std::to_string(limit) + " " + std::to_string(left) + " " +
         PaddedClock(logon_hour, logon_minute);
}

bool BoardWriter::WriteHostConfig() {
  const std::string home = kHomeDos;
  // Record 0 is the sysop, so PlanUsers must have run before this.
  std::vector<std::string> lines = {"SN " + areas_.users[0].name, "BN " + layout_->board_name};
  if (o_.com_port != 0) lines.push_back("CM " + std::to_string(o_.com_port));
  std::vector<std::string> rest = {
      "LN " + std::to_string(o_.node),
      "WB 1",
      "WF 14",
      "DV 0",
      "DU 11",
      "HB 4",
      "HF 15",
      "OB 0",
      "OF 10",
      "BG 0",
      "FG 7",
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
  // The board name keeps its underscores here, so that the value stays one word ahead of the
  // explanatory text.
  return WriteText(std::string(kHomeDos) + "\\KESTO.CNF",
                   {std::string(kPacketName) + " Packet name",
                    std::string(kBoardNameLine) + " Board name shown in the reader",
                    std::to_string(o_.max_per_area) + " Most messages bagged per area",
                    std::to_string(o_.min_free_k) + " Least free disk space, in K"});
}

bool BoardWriter::WriteUsers() {
  HostWriter w;
  if (!w.Create(DriveCHostPath(root_, std::string(kHomeDos) + "\\USER.CTL"), error_)) return false;
  std::array<uint8_t, HostUserRecord::kEncodedLength> bytes;
  // Records follow the order of users, so record index n holds user number n + 1 and
  // caller_user_record finds the caller.
  for (const SampleUser& u : areas_.users) {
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
    // The prefix depends on position alone, and "*" wins where both tests hold, as at index 8.
    // Index 1 at level C gives "*C 2C:\GT\MSG\GENERAL General Discussion".
    std::string prefix = i % 7 == 1 ? "*" : i % 11 == 8 ? "=" : "";
    lines.push_back(prefix + a.level + " " + a.tag + a.dir_dos + Blanks(i % 6 == 3 ? 2 : 1) +
                    a.description);
  }
  return WriteText(std::string(kHomeDos) + "\\GTMDIR.BBS", lines);
}

// The caller's replies, written the way the reader would: each area's directory as the door
// lists it in the packet.
bool BoardWriter::WriteReplyPacket() {
  std::vector<int> taken;
  for (size_t i = 0; i < layout_->areas.size(); ++i) {
    if (layout_->areas[i].role == SampleAreaRole::kTaken) taken.push_back(static_cast<int>(i));
  }
  if (taken.empty()) return true;
  auto area_record = [&](int i) {
    AreaRecord r;
    r.Description = layout_->areas[i].description;
    r.AreaDir = layout_->areas[i].dir_dos;
    // caller_record is -1 for an area without a record for the caller; max turns that into 0,
    // where the cast alone would give 65535.
    r.PointerRecord = static_cast<uint16_t>(std::max(0, layout_->areas[i].caller_record));
    return r;
  };
  const std::vector<ReplyDraft> drafts = {
      {areas_.users[0].name, "Thanks for the new areas", 0, 0, {},
       {"Hello,", "", "the new message areas work fine from my reader.", "", "John"}},
      {"all", "Anyone for a game of chess?", 0, 0, {},
       {"I am looking for someone to play chess by mail.", "Reply here if you like."}},
  };
  std::string bag = std::string(kBagIdPrefix) + " " + kSampleBagId + "\r\n";
  std::string error;
  // Stops at the shorter list. Six areas give taken = {0, 1, 3}: replies go to 0 and 1, and the
  // UNJOIN below names 3. With one or two taken areas there is no UNJOIN and unjoin_area stays -1.
  for (size_t k = 0; k < drafts.size() && k < taken.size(); ++k) {
    bag += ReplyRecord(area_record(taken[k]), drafts[k], &error);
    layout_->reply_areas.push_back(taken[k]);
  }
  if (taken.size() > drafts.size()) {
    layout_->unjoin_area = taken[drafts.size()];
    bag += UnjoinRecord(area_record(layout_->unjoin_area), &error);
  }
  // Tested before the archive is written, so an error in building the records leaves no new packet
  // behind.
  if (!error.empty()) {
    *error_ = "reply packet: " + error;
    return false;
  }
  layout_->reply_bag_id = kSampleBagId;
  layout_->reply_packet_host = layout_->upload_host + "/" + kPacketName + ".PCK";
  if (!WriteSingleMemberZip(layout_->reply_packet_host, std::string(kPacketName) + ".BAG", bag,
                            kReplyPacketTime, error_)) {
    return false;
  }
  std::error_code ec;
  layout_->bytes_written += std::filesystem::file_size(layout_->reply_packet_host, ec);
  return true;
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
  // Normalising "/tmp/a/../b/" gives "/tmp/b/", and the loop then drops the slash; the size test
  // keeps a root of "/" from becoming empty.
  layout_->root = abs.lexically_normal().string();
  while (layout_->root.size() > 1 && layout_->root.back() == '/') layout_->root.pop_back();
  root_ = layout_->root;
  layout_->home_dos = kHomeDos;
  layout_->home_host = DriveCHostPath(root_, kHomeDos);
  layout_->download_dos = std::string(kHomeDos) + "\\DOWNLOAD";
  layout_->download_host = DriveCHostPath(root_, layout_->download_dos);
  layout_->upload_dos = std::string(kHomeDos) + "\\UPLOAD";
  layout_->upload_host = DriveCHostPath(root_, layout_->upload_dos);
  layout_->caller = o_.caller;
  layout_->packet_name = kPacketName;
  layout_->board_name = kBoardNameLine;
  std::replace(layout_->board_name.begin(), layout_->board_name.end(), '_', ' ');

  if (!MakeDirs(layout_->download_host, error_) || !MakeDirs(layout_->upload_host, error_) ||
      !MakeDirs(layout_->home_host + "/MSG", error_)) {
    return false;
  }
  // The order matters: the drop line and the file writers below read what these two calls plan,
  // and the layout was reset above.
  PlanUsers();
  PlanAreas();
  layout_->drop_line = DropLine();
  if (!WriteHostConfig() || !WriteDoorConfig() ||
      !WriteText(std::string(kHomeDos) + "\\GTUSER.BBS", {layout_->drop_line}) || !WriteUsers() ||
      !WriteAreaList() ||
      !WriteText(std::string(kHomeDos) + "\\KESTO.HLP",
                 SampleHelpLines(layout_->board_name, layout_->packet_name)) ||
      !WriteText(std::string(kHomeDos) + "\\GTBYE.CBS",
                 SampleGoodbyeLines(layout_->board_name, true)) ||
      !WriteText(std::string(kHomeDos) + "\\GTBYE.BBS",
                 SampleGoodbyeLines(layout_->board_name, false))) {
    return false;
  }
  areas_.seed = o_.seed;
  areas_.root = root_;
  areas_.caller = layout_->caller;
  areas_.caller_user = layout_->caller_user_record;
  // Each call completes its layout entry in place, including the caller_record that
  // WriteReplyPacket reads next.
  for (size_t i = 0; i < layout_->areas.size(); ++i) {
    if (!WriteSampleArea(areas_, static_cast<int>(i), &layout_->areas[i], &layout_->bytes_written,
                         error_)) {
      return false;
    }
  }
  return WriteReplyPacket();
}

}  // namespace

// Areas that are pending or not taken count as well: the default six areas give 5, as only index 2
// is left out.
int SampleBoardLayout::CallerAreaCount() const {
  return static_cast<int>(std::count_if(areas.begin(), areas.end(), [](const SampleArea& a) {
    return a.role != SampleAreaRole::kAboveLevel;
  }));
}

// When this returns false the layout may be partly filled, and files written before the failure
// stay on disk.
bool WriteSampleBoard(const std::string& root, const SampleBoardOptions& o,
                      SampleBoardLayout* layout, std::string* error) {
  BoardWriter writer(root, o, layout, error);
  return writer.Run();
}

std::vector<std::string> SampleBoardEnvironment(const SampleBoardLayout& layout) {
  return {"KESTO_DRIVE_C=" + layout.root, "GTPATH=" + layout.home_dos};
}

}  // namespace kesto

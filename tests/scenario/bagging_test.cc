// Bagging on small boards held in memory: the caller's screen, the packet and the message
// control files, byte for byte.
#include "download/bagging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_control_record.h"
#include "msgbase/received_marks.h"
#include "session/session_packet.h"
#include "packet/packet_format.h"
#include "session/door_session.h"
#include "support/board_files.h"
#include "support/memory_env.h"
#include "support/scripted_line.h"
#include "support/started_session.h"
#include "support/test_env.h"

namespace kesto {
namespace {

// One message of a fixture area.
struct Msg {
  std::string from = "ANN SMITH";
  std::string to = "ALL";
  uint8_t kind = 0;
  uint8_t killed = 0;
  uint8_t flags = 0;
  std::vector<std::string> lines = {"Hello"};
  bool no_marker = false;  // its text file lacks its marker line
  // Its marker is the file's last line: the reader gives one empty line for it.
  bool ends_file = false;
};

struct AreaSpec {
  std::string description;
  std::string dir;
  char tag = '1';
  int16_t pointer = 0;  // the caller's pointer at start-up; -1 = not taken
  int16_t base = 0;
  std::vector<Msg> msgs;          // numbers base + 1 ...
  std::set<int> missing_files;    // text file numbers that do not exist
};

// Fixed fields every fixture message carries, so the packet shows each is copied.
MessageControlRecord ControlRecordOf(const Msg& m, int16_t number) {
  MessageControlRecord r;
  r.Killed = m.killed;
  r.Number = number;
  r.From.Set(m.from);
  r.To.Set(m.to);
  r.Subject.Set("Subject " + std::to_string(number));
  r.Date.Set("01-02-93");
  r.NetNumber = 7;
  r.Time.Set("12:34");
  r.WeekDay = 3;
  r.Unused114[0] = 0xAB;
  r.Unused114[1] = 0xCD;
  r.NodeNumber = 9;
  r.Kind = m.kind;
  r.ReceivedFlags = m.flags;
  r.Reference[0] = number;
  r.Reference[1] = -2;
  r.Reference[2] = 300;
  r.Reference[3] = 4;
  return r;
}

std::string TextFilePath(const std::string& dir, int f) {
  std::string d = std::to_string(f);
  return dir + "\\GTMSGS\\" + std::string(5 - std::min<size_t>(5, d.size()), '0') + d + ".MES";
}

void WriteArea(MemoryEnv& env, const AreaSpec& a) {
  MessageControlRecord zero;
  zero.Number = a.base;
  std::string ctl = EncodeControl(zero);
  std::map<int, std::string> texts;
  for (size_t i = 0; i < a.msgs.size(); ++i) {
    const Msg& m = a.msgs[i];
    int16_t n = static_cast<int16_t>(a.base + 1 + i);
    ctl += EncodeControl(ControlRecordOf(m, n));
    std::string& t = texts[(n + 9) / 10];
    if (!m.no_marker) t += std::string("\x18SOM") + char('0' + (n - 1) % 10) + "\r\n";
    for (const std::string& l : m.lines) t += l + "\r\n";
  }
  env.Put(a.dir + "\\MESSAGE.CTL", ctl);
  for (auto& [f, t] : texts) {
    if (!a.missing_files.count(f)) env.Put(TextFilePath(a.dir, f), t);
  }
}

struct Options {
  bool old_packets = true;
  bool sysop = false;
  uint8_t bag_first = 1;
  uint16_t per_area = 100;
  uint16_t max_k = 100;
  uint64_t max_records = kMaxPacketRecords;  // the packet's record limit
};

// The colour strings are short visible marks so screens read as text.
constexpr const char* kB = "<b>";
constexpr const char* kY = "<y>";
constexpr const char* kC = "<c>";
constexpr const char* kR = "<r>";
constexpr const char* kZ = "<0>";
const std::string kCaller = "JOHN DOE";

struct Result {
  std::string screen;
  std::string packet;
  std::string child_tail;
  bool child_ran = false;
  std::vector<int16_t> pointers;  // working pointers, per area
  uint8_t download_state = 0;
};

PacketHeader StartHeader() {
  PacketHeader h;
  h.Marker = 0x1A;
  h.ProgramName = "KESTO";
  h.CallerName = kCaller;
  h.BoardName = "TEST BOARD";
  h.FormatMark1 = 20;
  h.FormatMark2 = 16;
  h.CreatedText = "01-02-93 12:00";
  h.ColourW = 14;
  h.ColourD = 3;
  h.ColourO = 5;
  h.ColourH = 15;
  h.ColourText = 20;
  h.InstallationNumber = 4242;
  return h;
}

AreaRecord StartAreaRecord(const AreaSpec& a) {
  AreaRecord r;
  r.Description = a.description;
  r.AreaDir = a.dir;
  r.PointerRecord = 3;
  r.LastRead = a.pointer;
  r.AreaTag = static_cast<uint8_t>(a.tag);
  r.Status = a.pointer == -1 ? 1 : (a.tag == '*' ? 2 : 0);
  return r;
}

// The expected records are laid out here byte by byte, never by the door's encoders: a field
// the encoder puts in the wrong place must show.
void Put8(std::string& b, size_t at, unsigned v) { b[at] = static_cast<char>(v & 0xFF); }
void Put16(std::string& b, size_t at, int v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// A counted string: length byte, characters, zeros to its width.
void PutCounted(std::string& b, size_t at, size_t capacity, std::string_view v) {
  v = v.substr(0, capacity);
  b[at] = static_cast<char>(v.size());
  b.replace(at + 1, v.size(), v);
}

std::string Record(const PacketHeader& h) {
  std::string b(128, '\0');
  Put8(b, 0, h.Marker);
  PutCounted(b, 1, 8, h.ProgramName.view());
  PutCounted(b, 10, 30, h.CallerName.view());
  PutCounted(b, 41, 30, h.BoardName.view());
  Put8(b, 72, h.FormatMark1);
  Put8(b, 73, h.FormatMark2);
  PutCounted(b, 76, 14, h.CreatedText.view());
  Put8(b, 91, h.AreaCount);
  Put8(b, 92, h.ColourW);
  Put8(b, 93, h.ColourD);
  Put8(b, 94, h.ColourO);
  Put8(b, 95, h.ColourH);
  Put8(b, 96, h.ColourText);
  Put16(b, 97, h.InstallationNumber);
  Put16(b, 99, h.TotalBagged);
  Put8(b, 101, h.ToYouCount);
  return b;
}
std::string Record(const AreaRecord& r) {
  std::string b(128, '\0');
  PutCounted(b, 0, 60, r.Description.view());
  PutCounted(b, 61, 45, r.AreaDir.view());
  Put16(b, 107, r.PointerRecord);
  Put16(b, 109, r.PointerBefore);
  Put16(b, 111, r.LastBagged);
  Put16(b, 115, r.LastRead);
  Put16(b, 117, r.FirstRecord);
  Put16(b, 119, r.EndRecord);
  Put8(b, 121, r.AreaTag);
  Put8(b, 126, r.Status);
  return b;
}
std::string Record(const MessageRecord& r) {
  std::string b(128, '\0');
  Put8(b, 0, r.Killed);
  Put16(b, 1, r.Number);
  PutCounted(b, 3, 30, r.From.view());
  PutCounted(b, 34, 30, r.To.view());
  PutCounted(b, 65, 30, r.Subject.view());
  PutCounted(b, 96, 8, r.Date.view());
  Put16(b, 105, r.NetNumber);
  PutCounted(b, 107, 5, r.Time.view());
  Put8(b, 113, r.WeekDay);
  Put16(b, 114, r.NodeNumber);
  Put8(b, 116, r.Kind);
  Put8(b, 117, r.ReceivedFlags);
  for (int i = 0; i < 4; ++i) Put16(b, 118 + 2 * static_cast<size_t>(i), r.Reference[i]);
  Put16(b, 126, r.TextRecords);
  return b;
}

// Runs BagMessages on the areas. The compressor's start ends the run, so whatever the
// download does afterwards does not matter here; the packet is complete and closed by then.
// counted (a TestEnv over env) sees the door's calls when given.
Result Bag(MemoryEnv& env, const std::vector<AreaSpec>& areas, const Options& o,
           TestEnv* counted = nullptr) {
  for (const AreaSpec& a : areas) WriteArea(env, a);
  ScriptedLine line;
  DoorSession s(counted ? static_cast<Env&>(*counted) : env, line, {});
  line.ShownThrough(s.Screen);
  s.Header = StartHeader();
  std::vector<AreaRecord> records;
  for (const AreaSpec& a : areas) records.push_back(StartAreaRecord(a));
  StartedSession{
      .colours = Colours{kB, kZ, kY, kC, kR},
      .packet_name = "TEST",
      .caller_name = kCaller,
      .connect_text = "LOCAL",
      .sysop = o.sysop,
      .areas = records,
  }.Apply(s);
  s.PkzipPath = "C:\\BIN\\PKZIP.EXE";
  s.DoorUser.BagFirst = o.bag_first;
  s.DoorUser.MaxPerArea = o.per_area;
  s.DoorUser.MaxPacketK = o.max_k;
  s.DoorUser.OldPackets = o.old_packets ? 1 : 0;
  s.Host.WB = 1;
  s.Host.DV = 2;
  s.Host.OB = 0;
  s.Host.HB = 4;
  s.Host.BG = 15;

  Result r;
  env.SetChildRunner([&](const std::string& prog, const std::string& tail, uint16_t*) -> Status {
    EXPECT_EQ(prog, "C:\\BIN\\PKZIP.EXE");
    r.child_ran = true;
    r.child_tail = tail;
    throw RunEnd{-77};
  });
  try {
    BagMessages(s, o.max_records);
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.exit_status, -77);
  }
  r.screen = line.output();
  r.packet = env.Get("TEST.MSG");
  for (size_t i = 0; i < areas.size(); ++i) r.pointers.push_back(s.Areas.AreaPointer[i + 1]);
  r.download_state = s.DownloadState;
  return r;
}

// What the packet must hold, built from the rules of the format.
class ExpectedPacket {
 public:
  ExpectedPacket(const std::vector<AreaSpec>& areas, bool old_packets)
      : areas_(areas), old_(old_packets), header_(StartHeader()) {
    header_.AreaCount = static_cast<uint8_t>(areas.size());
    for (const AreaSpec& a : areas) area_records_.push_back(StartAreaRecord(a));
  }

  // Area k (1-based) gets the messages of the given numbers; the remaining fields as given.
  void Area(int k, const std::vector<int16_t>& numbers, int16_t pointer_before,
            int16_t last_bagged, bool nothing_bagged) {
    AreaRecord& r = area_records_[k - 1];
    r.FirstRecord = static_cast<uint16_t>(Records());
    const AreaSpec& a = areas_[k - 1];
    for (int16_t n : numbers) AddMessage(a.msgs[n - a.base - 1], n);
    r.EndRecord = static_cast<uint16_t>(Records());
    r.PointerBefore = pointer_before;
    r.LastBagged = last_bagged;
    if (nothing_bagged) r.LastRead = -1;
  }

  std::string Bytes(uint16_t total, uint8_t to_you) const {
    PacketHeader h = header_;
    h.TotalBagged = total;
    h.ToYouCount = to_you;
    if (!old_) {
      h.ColourW = 14 + 16 * 1;
      h.ColourD = 3 + 16 * 2;
      h.ColourO = 5;
      h.ColourH = 15 + 16 * 4;
      h.ColourText = static_cast<uint8_t>(20 + 16 * 15);  // 260 kept to 8 bits
    }
    std::string b = Record(h);
    for (const AreaRecord& r : area_records_) b += Record(r);
    return b + body_;
  }

  size_t Records() const { return 1 + area_records_.size() + body_.size() / 128; }
  int SizeK() const { return static_cast<int>(Records() * 128 / 1024); }

 private:
  void AddMessage(const Msg& m, int16_t n) {
    std::string stream;
    std::vector<std::string> lines = m.ends_file ? std::vector<std::string>{""} : m.lines;
    for (const std::string& l : lines) stream += l.substr(0, 80) + (old_ ? "\r\n" : "\xE3");
    std::string text = stream;
    if (text.size() % 128 != 0 || text.empty()) text.push_back('\0');
    text.resize((text.size() + 127) / 128 * 128, '\0');
    MessageRecord r;
    r.Number = n;
    r.From = m.from.substr(0, 30);
    r.To = m.to.substr(0, 30);
    r.Subject = "Subject " + std::to_string(n);
    r.Date = "01-02-93";
    r.NetNumber = 7;
    r.Time = "12:34";
    r.WeekDay = 3;
    r.NodeNumber = 9;
    r.Kind = m.kind;
    r.ReceivedFlags = m.flags;
    r.Reference[0] = n;
    r.Reference[1] = -2;
    r.Reference[2] = 300;
    r.Reference[3] = 4;
    r.TextRecords = static_cast<uint16_t>(text.size() / 128);
    body_ += Record(r) + text;
  }

  std::vector<AreaSpec> areas_;
  bool old_;
  PacketHeader header_;
  std::vector<AreaRecord> area_records_;
  std::string body_;
};

// The control file as it must be after bagging: only the received flags of the given
// numbers changed, to the given values.
std::string ControlAfter(const AreaSpec& a, const std::map<int16_t, uint8_t>& flags) {
  MessageControlRecord zero;
  zero.Number = a.base;
  std::string ctl = EncodeControl(zero);
  for (size_t i = 0; i < a.msgs.size(); ++i) {
    int16_t n = static_cast<int16_t>(a.base + 1 + i);
    MessageControlRecord r = ControlRecordOf(a.msgs[i], n);
    auto it = flags.find(n);
    if (it != flags.end()) r.ReceivedFlags = it->second;
    ctl += EncodeControl(r);
  }
  return ctl;
}

std::string Line(const std::string& description, const std::string& range,
                 const std::string& progress, const std::string& tail) {
  return std::string(" \b") + kB + kY + description + " : " + kC + range + kY + " : " + kC +
         progress + tail + "\r\n";
}
std::string Bagged(int n) { return std::to_string(n) + kY + " bagged"; }
std::string Bagged(int n, int rest) { return Bagged(n) + kR + " (" + std::to_string(rest) + ")"; }
std::string NoNew(const std::string& description, const char* what = "No New Messages") {
  return std::string(" \b") + kB + kY + description + " : " + kR + what + "\r\n";
}
std::string Report(const std::string& to_you, int total, int k) {
  return std::string(" ") + kY + "\r\n" + kB + kY + to_you + "directly addressed to you.\r\n" +
         "\r\n" + "A total of " + kC + std::to_string(total) + kY +
         " messages have been bagged.  " + kC + std::to_string(k) + "k" + kY +
         " uncompressed." + kZ + "\r\n";
}
std::string ThereAre(const std::string& n) {
  return std::string("There are ") + kC + n + kY + " messages ";
}
const std::string kFull =
    std::string("\r\n") + kR + "** Packet has reached maximum set number of kilobytes **\r\n";
const std::string kNothing = std::string("\r\n") + kB + kY +
                             "No new messages available for downloading at this time.\r\n\r\n";

Msg Private(const std::string& from, const std::string& to, uint8_t flags = 0) {
  Msg m;
  m.from = from;
  m.to = to;
  m.kind = 1;
  m.flags = flags;
  return m;
}
Msg Public(std::vector<std::string> lines, const std::string& to = "ALL", uint8_t flags = 0) {
  Msg m;
  m.lines = std::move(lines);
  m.to = to;
  m.flags = flags;
  return m;
}

// Several areas covering the cases of one run: eligibility, received marks, text edge cases,
// missing text and markers, purged areas, pointers past the end, areas not taken or pending.
std::vector<AreaSpec> MixedBoard(bool old_packets) {
  const size_t le = old_packets ? 2 : 1;
  AreaSpec general{"General", "C:\\GT\\MSG\\GEN", '1', 0, 0, {}, {}};
  general.msgs = {
      Public({"Hello all", "second line"}),              // 1
      Private("ANN SMITH", "BOB JONES"),                 // 2 between others
      Private(kCaller, "ANN SMITH"),                     // 3 from the caller, no text
      Private("ANN SMITH", kCaller, 0),                  // 4 to the caller
      Public({"gone"}),                                  // 5 killed, below
      Public({"public to you"}, kCaller, 16),            // 6
      Private("ANN SMITH", "john doe"),                  // 7 case differs
      Public({std::string(100, 'x'), "short"}),          // 8
      Public({std::string(80, 'a'), std::string(128 - 80 - 2 * le, 'b')}),      // 9: 128
      Public({std::string(80, 'a'), std::string(128 - 80 - 2 * le + 1, 'b')}),  // 10: 129
      Public({"no marker"}),                             // 11
      Public({"already received"}, kCaller, 33),         // 12
      Public({}),                                        // 13: no text lines
  };
  general.msgs[2].lines = {};
  general.msgs[4].killed = 1;
  general.msgs[10].no_marker = true;
  general.msgs[12].ends_file = true;
  AreaSpec sys{"[Sys]&Talk~~", "C:\\GT\\MSG\\SYS", '2', 3, 27, {}, {4}};
  sys.msgs = {Private("ANN SMITH", kCaller), Public({"29"}), Public({"30"}), Public({"31"}),
              Public({"32"})};
  AreaSpec empty{"Empty Area", "C:\\GT\\MSG\\EMP", '3', 3, 0, {}, {}};
  empty.msgs = {Public({"1"}), Public({"2"}), Public({"3"})};
  AreaSpec not_taken{"Not Taken", "C:\\GT\\MSG\\NOT", '4', -1, 0, {}, {}};
  not_taken.msgs = {Public({"1"})};
  AreaSpec pending{"Pending", "C:\\GT\\MSG\\PEN", '*', 0, 0, {}, {}};
  pending.msgs = {Public({"1"}), Public({"2"})};
  return {general, sys, empty, not_taken, pending};
}

TEST(Bagging, MixedBoardInBothPacketStyles) {
  for (bool old_packets : {true, false}) {
    SCOPED_TRACE(old_packets ? "older style" : "newer style");
    MemoryEnv env;
    std::vector<AreaSpec> areas = MixedBoard(old_packets);
    Options o;
    o.old_packets = old_packets;
    Result r = Bag(env, areas, o);

    ExpectedPacket want(areas, old_packets);
    want.Area(1, {1, 3, 4, 6, 8, 9, 10, 12, 13}, 0, 13, false);
    want.Area(2, {28, 29, 30}, 27, 30, false);
    want.Area(3, {}, 3, 30, true);
    want.Area(5, {}, 0, 30, true);
    EXPECT_EQ(r.packet, want.Bytes(12, 2));

    // Messages 9 and 10: a stream of 128 bytes fills one record with no 0 byte, 129 bytes
    // spill one character and the 0 byte into a second.
    MessageRecord m;
    size_t at = 6 * 128;
    std::vector<std::pair<int16_t, uint16_t>> seen;
    while (at < r.packet.size()) {
      m.Decode(reinterpret_cast<const uint8_t*>(r.packet.data() + at));
      seen.emplace_back(m.Number, m.TextRecords);
      at += 128 * (1 + m.TextRecords);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int16_t, uint16_t>>{
                        {1, 1}, {3, 1}, {4, 1}, {6, 1}, {8, 1}, {9, 1}, {10, 2}, {12, 1},
                        {13, 1}, {28, 1}, {29, 1}, {30, 1}}));

    EXPECT_EQ(r.screen,
              std::string(kB) + kY +
                  Line("General", "1.......14", "1\b11\b\b", Bagged(9)) +
                  Line("SysTalk", "28......33", "28\b\b31\b\b", Bagged(3)) +
                  NoNew("Empty Area") + NoNew("Pending", "Access Pending") +
                  Report(ThereAre("2"), 12, want.SizeK()));
    EXPECT_TRUE(r.child_ran);
    EXPECT_EQ(r.child_tail, "-A -O TEST.RDR TEST.MSG");
    EXPECT_EQ(r.pointers, (std::vector<int16_t>{14, 33, 4, -1, 1}));

    EXPECT_EQ(env.Get(areas[0].dir + "\\MESSAGE.CTL"),
              ControlAfter(areas[0], {{4, 1}, {6, 17}}));
    EXPECT_EQ(env.Get(areas[1].dir + "\\MESSAGE.CTL"), ControlAfter(areas[1], {{28, 1}}));
    EXPECT_EQ(env.Get(areas[2].dir + "\\MESSAGE.CTL"), ControlAfter(areas[2], {}));
  }
}

TEST(Bagging, EmptyTexts) {
  // Message 3's marker is followed at once by the next marker: no text, one record that
  // starts with the 0 byte. Message 13's marker is the last line of its file: one empty line.
  MemoryEnv env;
  std::vector<AreaSpec> areas = MixedBoard(true);
  Result r = Bag(env, areas, Options{});
  const std::string& p = r.packet;
  ASSERT_GE(p.size(), 4 * 128u);
  // Find message 13 in the packet and look at its text record.
  for (size_t at = 6 * 128; at + 256 <= p.size();) {
    MessageRecord m;
    m.Decode(reinterpret_cast<const uint8_t*>(p.data() + at));
    if (m.Number == 3) {
      EXPECT_EQ(p.substr(at + 128, 128), std::string(128, '\0'));
    }
    if (m.Number == 13) {
      EXPECT_EQ(m.TextRecords, 1);
      EXPECT_EQ(p.substr(at + 128, 3), std::string("\r\n\0", 3));
      return;
    }
    at += 128 * (1 + m.TextRecords);
  }
  ADD_FAILURE() << "message 13 not in the packet";
}

// One area of messages 1..120, each with one line of text.
AreaSpec HundredTwenty(int16_t pointer) {
  AreaSpec a{"Lots", "C:\\GT\\MSG\\LOT", '1', pointer, 0, {}, {}};
  for (int n = 1; n <= 120; ++n) a.msgs.push_back(Public({"Message " + std::to_string(n)}));
  return a;
}

TEST(Bagging, RangeRulesOnOneArea) {
  struct Case {
    const char* name;
    uint8_t bag_first;
    uint16_t per_area;
    int16_t pointer;
    int private_from, private_to;  // messages between others, inclusive; 0 = none
    std::string line;
    int16_t pointer_after;
    int16_t first, last;  // bagged range, inclusive; first > last = none
    int16_t pointer_before;
  };
  const Case cases[] = {
      {"first 50", 1, 50, 0, 0, 0,
       Line("Lots", "1.......51", "1\b11\b\b21\b\b31\b\b41\b\b", Bagged(50, 71)), 51, 1, 50,
       0},
      {"last 50", 0, 50, 0, 0, 0,
       Line("Lots", "71.....121", "71\b\b81\b\b91\b\b101\b\b\b111\b\b\b", Bagged(50)), 121, 71,
       120, 70},
      // One fewer new than the maximum: all of them, and not the message already read.
      {"last 50 of 49 new", 0, 50, 71, 0, 0,
       Line("Lots", "72.....121", "72\b\b81\b\b91\b\b101\b\b\b111\b\b\b", Bagged(49)), 121, 72,
       120, 71},
      {"two left", 1, 50, 118, 0, 0, Line("Lots", "119....121", "119\b\b\b", Bagged(2)), 121,
       119, 120, 118},
      {"pointer at the last", 1, 50, 120, 0, 0, NoNew("Lots"), 121, 1, 0, 120},
      {"pointer beyond the last", 1, 50, 300, 0, 0, NoNew("Lots"), 301, 1, 0, 300},
      {"no messages per area", 1, 0, 0, 0, 0, NoNew("Lots"), 1, 1, 0, 0},
      {"ten private ones are replaced", 1, 50, 0, 5, 14,
       Line("Lots", "1.......51", "1\b15\b\b21\b\b31\b\b41\b\b51\b\b", Bagged(50, 61)), 61, 1,
       60, 0},
      // The range grows to the area's end: no count follows, as nothing is left.
      {"private ones replaced up to the end", 1, 50, 60, 62, 76,
       Line("Lots", "61.....111", "61\b\b77\b\b81\b\b91\b\b101\b\b\b111\b\b\b", Bagged(45)),
       121, 61, 120, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryEnv env;
    std::vector<AreaSpec> areas = {HundredTwenty(c.pointer)};
    for (int n = c.private_from; n >= 1 && n <= c.private_to; ++n) {
      Msg& m = areas[0].msgs[n - 1];
      m = Private("ANN SMITH", "BOB JONES");
      m.lines = {"Message " + std::to_string(n)};
    }
    Options o;
    o.bag_first = c.bag_first;
    o.per_area = c.per_area;
    o.max_k = 1000;
    Result r = Bag(env, areas, o);
    std::vector<int16_t> numbers;
    for (int n = c.first; n <= c.last; ++n) {
      if (n < c.private_from || n > c.private_to) numbers.push_back(static_cast<int16_t>(n));
    }
    ExpectedPacket want(areas, true);
    want.Area(1, numbers, c.pointer_before, numbers.empty() ? 0 : numbers.back(),
              numbers.empty());
    std::string head = std::string(kB) + kY + c.line;
    if (numbers.empty()) {
      EXPECT_EQ(r.screen, head + kNothing);
      EXPECT_EQ(r.download_state, kDownloadDone);
      EXPECT_FALSE(r.child_ran);
    } else {
      EXPECT_EQ(r.screen, head + Report(ThereAre("no"), static_cast<int>(numbers.size()),
                                        want.SizeK()));
    }
    EXPECT_EQ(r.packet, want.Bytes(static_cast<uint16_t>(numbers.size()), 0));
    EXPECT_EQ(r.pointers, std::vector<int16_t>{c.pointer_after});
  }
}

TEST(Bagging, PurgedAreaRaisesThePointer) {
  // Messages 1..40 purged: Base 40, the caller's pointer 12 stands below FirstNumber - 1.
  MemoryEnv env;
  AreaSpec a{"Purged", "C:\\GT\\MSG\\PUR", '1', 12, 40, {}, {}};
  a.msgs = {Public({"41"}), Public({"42"})};
  Result r = Bag(env, {a}, Options{});
  ExpectedPacket want({a}, true);
  want.Area(1, {41, 42}, 40, 42, false);
  EXPECT_EQ(r.packet, want.Bytes(2, 0));
  EXPECT_EQ(r.screen, std::string(kB) + kY + Line("Purged", "41......43", "41\b\b", Bagged(2)) +
                          Report(ThereAre("no"), 2, want.SizeK()));
}

TEST(Bagging, KilobyteLimitZeroOrNegativeStopsAfterTheFirstMessage) {
  for (uint16_t max_k : {0, 32768, 65535}) {
    SCOPED_TRACE(max_k);
    MemoryEnv env;
    AreaSpec one{"One", "C:\\GT\\MSG\\ONE", '1', 0, 0, {}, {}};
    one.msgs = {Private("ANN SMITH", "BOB JONES"), Public({"2"}), Public({"3"})};
    AreaSpec two{"Two", "C:\\GT\\MSG\\TWO", '1', 0, 0, {}, {}};
    two.msgs = {Public({"1"})};
    Options o;
    o.max_k = max_k;
    Result r = Bag(env, {one, two}, o);
    // The size test fails at its first try: one message, then the run ends.
    ExpectedPacket want({one, two}, true);
    want.Area(1, {2}, 1, 2, false);
    EXPECT_EQ(r.screen, std::string(kB) + kY + Line("One", "2........4", "2\b", Bagged(1)) +
                            kFull + Report(ThereAre("no"), 1, want.SizeK()));
    EXPECT_EQ(r.packet, want.Bytes(1, 0));  // area Two not scanned: its record as at start
    EXPECT_EQ(r.pointers, (std::vector<int16_t>{3, 0}));
  }
}

TEST(Bagging, KilobyteLimitEndsTheRunAfterTheAreaThatReachesIt) {
  MemoryEnv env;
  AreaSpec one{"One", "C:\\GT\\MSG\\ONE", '1', 0, 0, {}, {}};
  for (int n = 1; n <= 12; ++n) one.msgs.push_back(Public({"x"}));
  AreaSpec two{"Two", "C:\\GT\\MSG\\TWO", '1', 0, 0, {}, {}};
  two.msgs = {Public({"1"})};
  Options o;
  o.max_k = 2;  // 16 records: header, 2 areas, then the 7th message of 2 records reaches it
  Result r = Bag(env, {one, two}, o);
  ExpectedPacket want({one, two}, true);
  want.Area(1, {1, 2, 3, 4, 5, 6, 7}, 0, 7, false);
  EXPECT_EQ(r.packet, want.Bytes(7, 0));
  EXPECT_EQ(r.screen, std::string(kB) + kY +
                          Line("One", "1.......13", "1\b", Bagged(7)) + kFull +
                          Report(ThereAre("no"), 7, 2));
  EXPECT_EQ(r.pointers, (std::vector<int16_t>{8, 0}));
}

TEST(Bagging, ToYouCountAndSysop) {
  struct Case {
    const char* name;
    bool sysop;
    std::vector<Msg> msgs;
    std::vector<int16_t> bagged;
    std::string wording;
  };
  const Case cases[] = {
      {"none", false,
       {Private("ANN SMITH", "BOB JONES"), Private(kCaller, "ANN SMITH"), Public({"p"}, kCaller)},
       {2, 3}, ThereAre("no")},
      {"one", false, {Private("ANN SMITH", kCaller), Private(kCaller, kCaller)}, {1, 2},
       std::string("There is ") + kC + "1" + kY + " message "},
      {"three", false,
       {Private("ANN SMITH", kCaller), Private("BOB JONES", kCaller), Private("X", kCaller)},
       {1, 2, 3}, ThereAre("3")},
      {"sysop sees private mail of others", true,
       {Private("ANN SMITH", "BOB JONES"), Private("ANN SMITH", kCaller), Public({"k"})},
       {1, 2, 3}, std::string("There is ") + kC + "1" + kY + " message "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryEnv env;
    AreaSpec a{"Mail", "C:\\GT\\MSG\\MAIL", '1', 0, 0, c.msgs, {}};
    Options o;
    o.sysop = c.sysop;
    Result r = Bag(env, {a}, o);
    ExpectedPacket want({a}, true);
    want.Area(1, c.bagged, 0, c.bagged.back(), false);
    std::string first = std::to_string(c.bagged.front());
    std::string end = std::to_string(c.msgs.size() + 1);
    std::string range =
        first + ".." + std::string(std::max<int>(0, 8 - int(first.size() + end.size())), '.') + end;
    EXPECT_EQ(r.screen,
              std::string(kB) + kY +
                  Line("Mail", range, first + std::string(first.size(), '\b'),
                       Bagged(static_cast<int>(c.bagged.size()))) +
                  Report(c.wording, static_cast<int>(c.bagged.size()), want.SizeK()));
  }
}

TEST(Bagging, ReceivedFlagsOfMailToTheCaller) {
  // Only 0, 16 and 32 gain the received bit; every other value stays as it was, whoever the
  // message is for. The byte is checked where it lies in the record, offset 119.
  const uint8_t values[] = {0, 16, 32, 1, 17, 33, 2, 31, 48, 64, 255};
  const uint8_t marked[] = {1, 17, 33, 1, 17, 33, 2, 31, 48, 64, 255};
  MemoryEnv env;
  AreaSpec a{"Mail", "C:\\GT\\MSG\\MAIL", '1', 0, 0, {}, {}};
  for (uint8_t v : values) a.msgs.push_back(Private("ANN SMITH", kCaller, v));
  for (uint8_t v : values) a.msgs.push_back(Public({"to all"}, "ALL", v));
  Bag(env, {a}, Options());
  const std::string ctl = env.Get(a.dir + "\\MESSAGE.CTL");
  ASSERT_EQ(ctl.size(), 128u * (1 + 2 * std::size(values)));
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(static_cast<int>(values[i]));
    EXPECT_EQ(static_cast<uint8_t>(ctl[128 * (1 + i) + 119]), marked[i]) << "to the caller";
    EXPECT_EQ(static_cast<uint8_t>(ctl[128 * (1 + std::size(values) + i) + 119]), values[i])
        << "to all";
  }
}

TEST(Bagging, MailReceivedAlreadyLeavesTheControlFileToTheScan) {
  // The scan of an area costs open, measure, record 0, one buffer of records and close. The
  // first message that gains its received bit opens and measures the file once more, each
  // such message adds a fresh read and a write, and that handle closes with the area. Mail
  // received already, or in a state the door leaves alone, adds nothing.
  struct Case {
    std::vector<uint8_t> flags;  // of the messages to the caller
    int calls;
  } cases[] = {
      {{1, 17, 33, 2}, 5},
      {{1, 0, 33}, 10},
      {{0, 16}, 12},  // the second mark reads and writes through the first one's handle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.flags.begin(), c.flags.end())));
    MemoryEnv env;
    AreaSpec a{"Mail", "C:\\GT\\MSG\\MAIL", '1', 0, 0, {}, {}};
    std::map<int16_t, uint8_t> marked;
    for (uint8_t f : c.flags) {
      a.msgs.push_back(Private("ANN SMITH", kCaller, f));
      marked[static_cast<int16_t>(a.msgs.size())] = ReceivedFlagsAfter(f);
    }
    TestEnv counted(&env);
    counted.CountOperations("MESSAGE.CTL");
    Result r = Bag(env, {a}, Options(), &counted);
    EXPECT_EQ(counted.operations(), c.calls);
    EXPECT_TRUE(env.Get(a.dir + "\\MESSAGE.CTL") == ControlAfter(a, marked));
    EXPECT_TRUE(r.child_ran);
  }
}

TEST(Bagging, KilledMessagesStayOutEvenForTheSysop) {
  MemoryEnv env;
  AreaSpec a{"Mail", "C:\\GT\\MSG\\MAIL", '1', 0, 0, {Public({"a"}), Public({"b"})}, {}};
  a.msgs[0].killed = 1;
  a.msgs[1].killed = 2;  // only 1 means killed
  Options o;
  o.sysop = true;
  Result r = Bag(env, {a}, o);
  ExpectedPacket want({a}, true);
  want.Area(1, {2}, 1, 2, false);
  EXPECT_EQ(r.packet, want.Bytes(1, 0));
}

TEST(Bagging, NoAreasAtAll) {
  MemoryEnv env;
  Result r = Bag(env, {}, Options{});
  EXPECT_EQ(r.screen, std::string(kB) + kY + kNothing);
  EXPECT_EQ(r.download_state, kDownloadDone);
  EXPECT_FALSE(r.child_ran);
  ExpectedPacket want({}, true);
  EXPECT_EQ(r.packet, want.Bytes(0, 0));
}

// Lines of 80 characters: with CR LF each takes 82 bytes of the stream.
std::vector<std::string> Lines80(int count) {
  return std::vector<std::string>(static_cast<size_t>(count), std::string(80, 'L'));
}

TEST(Bagging, PacketStopsAt65535Records) {
  // Nine messages of 1 + 7280 records (11363 lines of 82 bytes) and the header and area
  // record leave 65535 - 65531 = 4 records: a message of 4 lines (328 bytes, 3 text records)
  // fits exactly, one of 5 lines (410 bytes, 4 text records) does not.
  for (int tenth_lines : {4, 5}) {
    SCOPED_TRACE(tenth_lines);
    MemoryEnv env;
    AreaSpec a{"Big", "C:\\GT\\MSG\\BIG", '1', 0, 0, {}, {}};
    for (int i = 0; i < 9; ++i) a.msgs.push_back(Public(Lines80(11363)));
    a.msgs.push_back(Public(Lines80(tenth_lines), kCaller, 0));
    a.msgs.push_back(Public({"eleven"}, kCaller, 0));
    Options o;
    o.max_k = 32767;
    Result r = Bag(env, {a}, o);

    const bool tenth_fits = tenth_lines == 4;
    std::vector<int16_t> bagged = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    if (tenth_fits) bagged.push_back(10);
    ExpectedPacket want({a}, true);
    want.Area(1, bagged, 0, bagged.back(), false);
    ASSERT_EQ(want.Records(), tenth_fits ? 65535u : 65531u);
    EXPECT_EQ(r.packet.size(), want.Records() * 128);
    EXPECT_TRUE(r.packet == want.Bytes(static_cast<uint16_t>(bagged.size()), 0));
    const int n = static_cast<int>(bagged.size());
    EXPECT_EQ(r.screen, std::string(kB) + kY +
                            Line("Big", "1.......12", tenth_fits ? "1\b11\b\b" : "1\b", Bagged(n)) +
                            kFull +
                            Report(ThereAre("no"), n, static_cast<int>(want.SizeK())));
    // The message that did not fit stays new and unmarked.
    EXPECT_EQ(r.pointers, std::vector<int16_t>{static_cast<int16_t>(n + 1)});
    std::map<int16_t, uint8_t> marked;
    if (tenth_fits) marked[10] = 1;
    EXPECT_TRUE(env.Get(a.dir + "\\MESSAGE.CTL") == ControlAfter(a, marked));
  }
}

TEST(Bagging, AMessageLargerThanAPacketIsCutAndTheMailBehindItFollows) {
  // 1 MB of text against a packet of 2,000 records. As the packet's first message it is cut
  // to what fits, with the note as its last line; the next message waits for the next
  // download, which the pointer reaches past the cut one.
  AreaSpec one{"One", "C:\\GT\\MSG\\ONE", '1', 0, 0, {}, {}};
  one.msgs = {Public(Lines80(12800)), Public({"after the big one"})};
  AreaSpec two{"Two", "C:\\GT\\MSG\\TWO", '1', 0, 0, {}, {}};
  two.msgs = {Public({"two"})};
  Options o;
  o.max_k = 32767;
  o.max_records = 2000;
  {
    MemoryEnv env;
    Result r = Bag(env, {one, two}, o);
    // Header, two area records and the message record leave 1,996 text records.
    const size_t note = std::string_view(kCutMessageNote).size() + 2;
    const int kept = static_cast<int>((1996 * 128 - note) / 82);
    AreaSpec cut = one;
    cut.msgs[0].lines = Lines80(kept);
    cut.msgs[0].lines.push_back(kCutMessageNote);
    ExpectedPacket want({cut, two}, true);
    want.Area(1, {1}, 0, 1, false);
    ASSERT_EQ(want.Records(), 2000u);
    EXPECT_TRUE(r.packet == want.Bytes(1, 0));
    EXPECT_EQ(r.screen, std::string(kB) + kY + Line("One", "1........3", "1\b", Bagged(1)) +
                            kFull + Report(ThereAre("no"), 1, want.SizeK()));
    EXPECT_EQ(r.pointers, (std::vector<int16_t>{2, 0}));
  }
  {
    // The delivery stored LastBagged, 1, as the pointer of area One.
    MemoryEnv env;
    one.pointer = 1;
    Result r = Bag(env, {one, two}, o);
    ExpectedPacket want({one, two}, true);
    want.Area(1, {2}, 1, 2, false);
    want.Area(2, {1}, 0, 1, false);
    EXPECT_EQ(r.packet, want.Bytes(2, 0));
    EXPECT_EQ(r.screen, std::string(kB) + kY + Line("One", "2........3", "2\b", Bagged(1)) +
                            Line("Two", "1........2", "1\b", Bagged(1)) +
                            Report(ThereAre("no"), 2, want.SizeK()));
  }
}

}  // namespace
}  // namespace kesto

// kesto-packet against the real door: packets the door bagged on a sample board are shown with
// every message byte for byte as the board holds it; replies and directives the tool writes
// and packs are uploaded by the door, posted and carried out; check foretells what the import
// then does, refusals included. Then malformed files: one line on standard error, status 2.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kesto_packet/archive.h"
#include "msgbase/area_pointer_record.h"
#include "msgbase/message_control_record.h"
#include "msgbase/message_text_name.h"
#include "packet/packet_format.h"
#include "sample_board/sample_board.h"
#include "session/door_user_record.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/temp_dir.h"
#include "kesto_packet_support.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using namespace packet_tool;

// --- What show printed, taken apart.

struct ShownMessage {
  // Both come from the headings show prints. The area is the packet's own number, counted from 1,
  // so its board area is element area - 1 of the offered list.
  int area = 0, number = 0;
  std::string from, to, subject;
  std::vector<std::string> lines;
};

// Empty parts are kept and there is always at least one part: "a\n\nb\n" split at "\n" gives "a",
// "", "b", "". ParseShow needs those empty parts to find where the header ends and to drop the
// last line end. The separator must not be empty, or the loop would not advance.
std::vector<std::string> Split(const std::string& s, const std::string& sep) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t next; (next = s.find(sep, at)) != std::string::npos; at = next + sep.size()) {
    parts.push_back(s.substr(at, next - at));
  }
  parts.push_back(s.substr(at));
  return parts;
}

std::vector<ShownMessage> ParseShow(const std::string& out) {
  std::vector<ShownMessage> shown;
  std::vector<std::string> areas = Split(out, "\n=== Area ");
  // Element 0 is what stands before the first area heading, so it is skipped; the inner loop skips
  // the area's own heading lines in the same way. stoi reads the number at the start of each part
  // and stops at the first character that is no digit.
  for (size_t a = 1; a < areas.size(); ++a) {
    const int area = std::stoi(areas[a]);
    std::vector<std::string> messages = Split(areas[a], "\n--- Message ");
    for (size_t k = 1; k < messages.size(); ++k) {
      ShownMessage m;
      m.area = area;
      m.number = std::stoi(messages[k]);
      std::vector<std::string> lines = Split(messages[k], "\n");
      // number, Date, From, To, Subj, Refs, [Net], "", text..., "" (after the last line end)
      size_t i = 2;
      // The first six characters of each of these lines are the label and its padding; the rest is
      // the value, kept with its spaces.
      m.from = lines[i++].substr(6);
      m.to = lines[i++].substr(6);
      m.subject = lines[i++].substr(6);
      while (i < lines.size() && !lines[i].empty()) ++i;
      // The increment steps over the blank line that ends the header, so blank lines inside the
      // text are kept. Stopping one short drops the empty part behind the last line end: "", "Hi",
      // "", "Bye", "" yields "Hi", "", "Bye".
      for (++i; i + 1 < lines.size(); ++i) m.lines.push_back(lines[i]);
      shown.push_back(m);
    }
  }
  return shown;
}

// Gives each test a board of its own and the paths to it. The parameter acts in two places:
// Switches goes to the door when it starts, while new_style has to be typed into the running
// session through NewStyle before the download.
class PacketRoundTrip : public ::testing::TestWithParam<Style> {
 protected:
  // A fatal failure here keeps the test body from running on a layout that was never filled in.
  void SetUp() override { ASSERT_TRUE(WriteTestBoard(board_.str(), &layout_)); }
  std::string Switches() const { return GetParam().conceal ? "E" : ""; }
  fs::path Rdr() const { return fs::path(layout_.download_host) / "SAMPLE.RDR"; }
  // The taken areas in the order the door numbers them in the packet (every area but the
  // one above the caller's level).
  std::vector<const SampleArea*> Offered() const { return OfferedAreas(layout_); }
  // Turns an area's name into the number used with --area. The result counts from 1, so 0 is free
  // to mean that the caller is not offered the area; tests assert on that before using the number.
  int PacketArea(const std::string& name) const {
    std::vector<const SampleArea*> v = Offered();
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i]->name == name) return static_cast<int>(i + 1);
    }
    return 0;
  }
  // Looks among all areas, offered or not. An unknown name gives the first area, so pass only
  // names the sample board has. The reference stays valid as long as the fixture's layout.
  const SampleArea& Area(const std::string& name) const {
    for (const SampleArea& a : layout_.areas) {
      if (a.name == name) return a;
    }
    return layout_.areas[0];
  }

  TempDir board_;
  SampleBoardLayout layout_;
};

TEST_P(PacketRoundTrip, DownloadIsShownByteForByteAsTheBoardHoldsIt) {
  {
    LocalSession door(layout_, Switches());
    if (GetParam().new_style) door.NewStyle();
    door.Download();
    // The door has exited before the tool opens the packet, so show reads a finished file.
    EXPECT_EQ(door.Quit(), 0);
  }
  ASSERT_TRUE(fs::exists(Rdr()));
  ToolRun show = Tool(board_.str(), {"show", Rdr().string()});
  ASSERT_EQ(show.code, 0) << show.err;
  EXPECT_EQ(show.err, "");
  EXPECT_NE(show.out.find(GetParam().new_style ? "Style:    VALMO 2.0" : "Style:    VALMO 1.2"),
            std::string::npos);
  EXPECT_NE(show.out.find("Caller:   JOHN DOE\n"), std::string::npos);

  // Every area with its directory as the board names it; concealed ones also as stored.
  std::vector<const SampleArea*> offered = Offered();
  for (size_t k = 0; k < offered.size(); ++k) {
    const std::string dir_line = "    directory " + offered[k]->dir_dos;
    // The first match must be the area's own line. The board is written with six areas, so the
    // numbers have one digit and "1 [" cannot turn up inside "11 [".
    const size_t at = show.out.find(std::to_string(k + 1) + " [");
    ASSERT_NE(at, std::string::npos);
    // The comparison starts right after the line end that follows the match, so the directory has
    // to stand at the start of the very next line.
    EXPECT_EQ(show.out.compare(show.out.find('\n', at) + 1, dir_line.size(), dir_line), 0)
        << offered[k]->dir_dos;
  }
  // The doubled backslash makes this the printed text \x05, not the control byte. It is due once
  // for each offered area when switch E is on, and not at all otherwise.
  EXPECT_EQ(Count(show.out, "(stored concealed: \\x05"), GetParam().conceal ? offered.size() : 0u);

  std::vector<ShownMessage> shown = ParseShow(show.out);
  int expected_total = 0;
  // Offered areas the caller has not taken are listed in the packet but add no messages, so only
  // kTaken areas count.
  for (const SampleArea* a : offered) expected_total += a->role == SampleAreaRole::kTaken ? a->new_readable : 0;
  ASSERT_EQ(static_cast<int>(shown.size()), expected_total);
  EXPECT_NE(show.out.find("Totals:   " + std::to_string(expected_total) + " messages"),
            std::string::npos);
  size_t text_lines = 0;
  for (const ShownMessage& m : shown) {
    SCOPED_TRACE("area " + std::to_string(m.area) + " message " + std::to_string(m.number));
    const SampleArea* a = offered[m.area - 1];
    // Reads the same message straight from the board's files, without the tool or the door, so an
    // error in either shows up as a difference.
    BoardMessage b = FromBoard(a->dir_dos, a->dir_host, m.number);
    EXPECT_EQ(m.from, b.from);
    EXPECT_EQ(m.to, b.to);
    EXPECT_EQ(m.subject, b.subject);
    EXPECT_EQ(m.lines, b.lines);
    text_lines += m.lines.size();
  }
  // Guards the comparisons above against passing on nothing: if both ParseShow and FromBoard came
  // back without text, the line lists would be equal. More lines than messages shows that real
  // text was compared.
  EXPECT_GT(text_lines, shown.size());

  // Narrowed, and as JSON for scripts.
  const ShownMessage& first = shown.front();
  // The first shown message is asked for again by its own area and number; exactly one must come
  // back, with the same text.
  ToolRun one = Tool(board_.str(), {"show", "--area", std::to_string(first.area), "--message",
                                    std::to_string(first.number), Rdr().string()});
  ASSERT_EQ(one.code, 0) << one.err;
  ASSERT_EQ(ParseShow(one.out).size(), 1u);
  EXPECT_EQ(ParseShow(one.out)[0].lines, first.lines);
  ToolRun headers = Tool(board_.str(), {"show", "--headers", Rdr().string()});
  EXPECT_EQ(Count(headers.out, "\n--- Message "), shown.size());
  // The first text line must be absent when only headers are shown. A message without text has no
  // such line to look for, so a control byte stands in for it.
  EXPECT_EQ(headers.out.find(first.lines.empty() ? "\x01" : first.lines[0] + "\n"),
            std::string::npos);
  ToolRun json = Tool(board_.str(), {"show", "--json", Rdr().string()});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out.front(), '{');
  // The closing brackets and the line end show that the output was written to its end and not cut
  // off.
  EXPECT_EQ(json.out.substr(json.out.size() - 3), "]}\n");
  EXPECT_NE(json.out.find(std::string("\"style\":\"") + (GetParam().new_style ? "2.0" : "1.2")),
            std::string::npos);
  EXPECT_EQ(Count(json.out, "\"concealed\":true"), GetParam().conceal ? offered.size() : 0u);
  // Areas and messages both carry a "number" key, hence the sum: 5 areas and 30 messages would
  // give 35.
  EXPECT_EQ(Count(json.out, "\"number\":"), shown.size() + offered.size());
}

TEST_P(PacketRoundTrip, RepliesAndADirectiveFromTheToolArePostedAndCheckForetellsTheImport) {
  // This session stays open through the download, the tool runs and both uploads, so the door that
  // made the packet is the one that takes the replies.
  LocalSession door(layout_, Switches());
  if (GetParam().new_style) door.NewStyle();
  door.Download();
  ASSERT_TRUE(fs::exists(Rdr()));
  const std::string dl = layout_.download_host;
  const int local = PacketArea("LOCAL"), tech = PacketArea("TECH");
  ASSERT_GT(local, 0);
  ASSERT_GT(tech, 0);

  // Written with bare LF, a blank line and a byte that is not valid UTF-8 there, to show that the
  // line ends become CR LF while the blank line and the byte survive.
  Spit(fs::path(dl) / "reply.txt", "First line of the reply.\n\nAfter a blank line, \xDE.\n");
  ToolRun r = Tool(dl, {"reply", "--packet", "SAMPLE.RDR", "--area", std::to_string(local),
                        "--to", "mary-ann o'neil", "--subject", "Offline answer", "--text",
                        "reply.txt", "--private", "--reference", "17", "--bag-id", "TRIP-1"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Goes into the same bag as the reply, as its second entry. Order matters, because check numbers
  // the entries as they stand in the bag.
  ToolRun u = Tool(dl, {"unjoin", "--packet", "SAMPLE.RDR", "--area", std::to_string(tech)});
  ASSERT_EQ(u.code, 0) << u.err;
  // A reply for an area the caller was never offered, and a directive the door does not know,
  // appended as a reader might write them.
  const SampleArea& hidden = layout_.areas[2];
  // The index 2 is an assumption about the sample board; if the areas are ever rearranged, the
  // test stops here and does not post to the wrong one.
  ASSERT_EQ(hidden.role, SampleAreaRole::kAboveLevel);
  {
    // Append mode places these two entries behind the tool's own, as numbers 3 and 4. The inner
    // block closes the stream, so the bytes are on disk before pack reads the bag.
    std::ofstream bag(fs::path(dl) / "SAMPLE.BAG", std::ios::binary | std::ios::app);
    bag << hidden.dir_dos << "\r\nALL\r\nNot for me\r\n0\r\n\r\nAREA: Hidden\r\n\r\nlost\r\n\xFF\r\n"
        << "\x01JOIN: C:\\GT\\MSG\\GAMES\r\nGames\r\n\xFF\r\n";
  }
  // Packs straight into the door's upload directory, so the file that check examines is the very
  // one the door imports later.
  ToolRun pack = Tool(dl, {"pack", "SAMPLE.BAG", layout_.upload_host + "/SAMPLE.PCK"});
  ASSERT_EQ(pack.code, 0) << pack.err;

  const std::string ctl = layout_.home_host + "/KESTO.CTL";
  ToolRun check = Tool(dl, {"check", "--packet", "SAMPLE.RDR", "--ctl", ctl,
                            layout_.upload_host + "/SAMPLE.PCK"});
  // Status 1 means the input was readable but something in it would be refused; status 2 is kept
  // for input or arguments the tool cannot use.
  EXPECT_EQ(check.code, 1) << check.out << check.err;  // something would be refused
  EXPECT_NE(check.out.find("Bag ID: \"TRIP-1\""), std::string::npos) << check.out;
  // The 52 bytes count the text as stored with CR LF: 24 + 2 for the first line, 0 + 2 for the
  // blank one and 22 + 2 for the last. The name was typed in lower case and must already appear
  // here with its capitals.
  EXPECT_NE(check.out.find("1. reply: area " + std::to_string(local) + " \"Local Chatter\" " +
                           Area("LOCAL").dir_dos + "\n   to \"Mary-Ann O'Neil\", subject "
                           "\"Offline answer\", private, reference 17\n   3 text lines, 52 bytes"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("2. directive: UNJOIN area " + std::to_string(tech)),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("3. REFUSED reply (an area the packet did not offer)"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("4. REFUSED directive (an unknown reader directive)"),
            std::string::npos)
      << check.out;
  // The four entries split evenly: the reply and the UNJOIN pass, the hidden area and the JOIN do
  // not.
  EXPECT_NE(check.out.find("Would import 1 replies and run 1 directives; would refuse 2."),
            std::string::npos)
      << check.out;

  const SampleArea& la = Area("LOCAL");
  // Has to be taken before the upload. It is both the old record count and, since numbering starts
  // at 0, the index the posted message must get.
  const size_t records_before = ReadHostFile(fs::path(la.dir_host) / "MESSAGE.CTL").size() / 128;
  std::string screen = door.Keys("U\r");
  // The import did what check said: one reply posted, one UNJOIN, two refusals.
  EXPECT_EQ(Count(screen, "  To: "), 1u) << screen;
  // This is the door's wording for entry 3, the one check calls an area the packet did not offer.
  EXPECT_EQ(Count(screen, "** Message Area No Longer Exists **"), 1u) << screen;
  EXPECT_EQ(Count(screen, "** Unknown Reader Directive **"), 1u) << screen;
  // The colour sequences surround the area's name on the screen, so they have to be part of the
  // text searched for.
  EXPECT_NE(screen.find("Unjoining \x1b[36mTech Talk & Help Desk\x1b[33m.\r\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("Hash Code Mismatch."), std::string::npos);

  // Posted byte for byte: the new control record and its text under its own marker.
  const std::string control = ReadHostFile(fs::path(la.dir_host) / "MESSAGE.CTL");
  // Exactly one more record may exist. This must hold before the decode below, which reads at the
  // offset of the new record: with 40 records before, that is byte 5120.
  ASSERT_EQ(control.size() / 128, records_before + 1);
  MessageControlRecord posted;
  posted.Decode(reinterpret_cast<const uint8_t*>(control.data()) + 128 * records_before);
  const int16_t n = static_cast<int16_t>(records_before);  // Base 0
  EXPECT_EQ(posted.Number, n);
  EXPECT_EQ(FieldText(posted.From.bytes, 31), "JOHN DOE");
  EXPECT_EQ(FieldText(posted.To.bytes, 31), "Mary-Ann O'Neil");
  EXPECT_EQ(FieldText(posted.Subject.bytes, 31), "Offline answer");
  // The reply was sent with --private; a public message, as PostOnBoard writes one, has 0 here.
  EXPECT_EQ(posted.Kind, 1);
  EXPECT_EQ(posted.Reference[3], 17);
  std::string name = TextFileName(la.dir_dos, n);
  const std::string text = ReadHostFile(fs::path(la.dir_host) / "GTMSGS" / name.substr(name.rfind('\\') + 1));
  // ends_with ties the text to the end of the file, so nothing may follow the reply, and the
  // marker in front of it must be the one for this message's number.
  EXPECT_TRUE(text.ends_with(MarkerLine(TextSlot(n)) +
                             "\r\nFirst line of the reply.\r\n\r\nAfter a blank line, \xDE.\r\n"))
      << text.substr(text.size() > 200 ? text.size() - 200 : 0);

  // The same bag again: check and the door both call it a duplicate.
  ToolRun again = Tool(dl, {"check", "--packet", "SAMPLE.RDR", "--ctl", ctl,
                            layout_.upload_host + "/SAMPLE.PCK"});
  // The same command let the bag through before the upload, so the import in between is what makes
  // it a duplicate. Check alone leaves nothing behind that would cause this.
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.out.find("REFUSED: a duplicate"), std::string::npos) << again.out;
  EXPECT_NE(door.Keys("U\r").find("Your upload has been identified as a duplicate."),
            std::string::npos);
  EXPECT_EQ(door.Quit(), 0);

  // The UNJOIN took effect: the caller's pointer record is dropped, and the next packet
  // lists the area as not taken.
  const SampleArea& ta = Area("TECH");
  const std::string pointers = ReadHostFile(fs::path(ta.dir_host) / "USER_MSG.CTL");
  // A negative index would read outside the file, so it is ruled out before the next line uses it.
  ASSERT_GE(ta.caller_record, 0);
  // The index is the first byte of the caller's record, which holds 1 once the record is dropped.
  EXPECT_EQ(pointers[AreaPointerRecord::kEncodedLength * ta.caller_record], 1);
  // Without this, a failed second download would go unnoticed and show would read the old packet.
  fs::remove(Rdr());
  {
    LocalSession next(layout_, Switches());
    next.Download();
    EXPECT_EQ(next.Quit(), 0);
  }
  // The number found before the UNJOIN still fits, because a dropped area remains among the
  // offered ones and keeps its place in the packet.
  ToolRun later = Tool(board_.str(), {"show", "--json", "--area", std::to_string(tech), Rdr().string()});
  ASSERT_EQ(later.code, 0) << later.err;
  EXPECT_NE(later.out.find("\"status\":1,"), std::string::npos) << later.out;
  EXPECT_NE(later.out.find("\"last_read\":-1,"), std::string::npos) << later.out;
}

// Two of the four combinations are run, so that each setting is seen both on and off. The style's
// name becomes the end of the test's name and may therefore hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Styles, PacketRoundTrip,
                         ::testing::Values(Style{"Older", false, false},
                                           Style{"NewerConcealed", true, true}),
                         [](const ::testing::TestParamInfo<Style>& i) { return i.param.name; });

// --- Malformed input.

std::string Record(const uint8_t* bytes) {
  // The explicit length keeps the zero bytes; building the string from the pointer alone would
  // stop at the first one.
  return std::string(reinterpret_cast<const char*>(bytes), 128);
}

// The count is written as given, whether or not that many area records follow, which lets a case
// build a header that disagrees with its file.
std::string Header(uint8_t areas) {
  PacketHeader h;
  h.Marker = 0x1A;
  h.ProgramName = "KESTO";
  h.AreaCount = areas;
  uint8_t b[128];
  h.Encode(b);
  return Record(b);
}

// Positions count 128-byte records from the start of the file, with the header as record 0, and
// end is one past the last. With one area, the first message can be record 2; Area(2, 4) then
// covers records 2 and 3.
std::string Area(uint16_t first, uint16_t end, int16_t last_read = 0) {
  AreaRecord a;
  a.Description = "General";
  a.AreaDir = "C:\\GT\\MSG\\GENERAL";
  a.FirstRecord = first;
  a.EndRecord = end;
  a.LastRead = last_read;
  uint8_t b[128];
  a.Encode(b);
  return Record(b);
}

// text_records is only what the record claims; the caller adds the text itself, or leaves it out
// to build a false claim.
std::string Message(uint16_t text_records) {
  MessageRecord m;
  m.Number = 1;
  m.TextRecords = text_records;
  uint8_t b[128];
  m.Encode(b);
  return Record(b);
}

// One malformed input with the command that reads it. An empty file name means nothing is written,
// for cases where the fault lies in the arguments or in a file that does not exist.
struct BadInput {
  const char* name;
  std::vector<std::string> args;  // FILE stands for the file written from bytes
  std::string file;               // its name
  std::string bytes;
  const char* message;            // what the one line says
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class KestoPacketBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(KestoPacketBadInput, GivesOneLineAndStatusTwo) {
  const BadInput& c = GetParam();
  TempDir dir;
  // A well-formed packet is present in every case, so commands that need one beside the bad input
  // fail only for the reason under test.
  dir.Write("SAMPLE.MSG", Header(1) + Area(2, 4) + Message(1) + std::string(128, 'x'));
  if (!c.file.empty()) dir.Write(c.file, c.bytes);
  std::vector<std::string> args;
  // Only an argument that is exactly FILE is replaced; names such as SAMPLE.MSG go through as they
  // are.
  for (const std::string& a : c.args) args.push_back(a == "FILE" ? c.file : a);
  ToolRun r = Tool(dir.str(), args);
  EXPECT_EQ(r.code, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  // A single line end together with the fixed prefix below means one message, with no usage text
  // or second error after it.
  EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
  EXPECT_TRUE(r.err.starts_with("kesto-packet: ")) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
}

// The smallest packet with a message, four records in all: header 0, area 1, message 2 and its
// text 3. Cases cut or repack it. It must stay above the list that uses it.
const std::string kGood = Header(1) + Area(2, 4) + Message(1) + std::string(128, 'x');

// Each expected message follows from the sizes. Cutting at 3 * 128 + 40 leaves record 3 with 40
// bytes; a door user file of 150 bytes holds one record of 100 and half of the next. Area(2, 9)
// ends far behind a file of three records, a message claiming 5 text records overruns an area that
// ends at 4, and Area(1, 3) starts on the area record itself. The line of 256 characters is one
// over the limit, and the bag ID of 14 is too.
INSTANTIATE_TEST_SUITE_P(
    Files, KestoPacketBadInput,
    ::testing::Values(
        BadInput{"EmptyPacket", {"show", "FILE"}, "A.MSG", "", "truncated record: the header"},
        BadInput{"ShortHeader", {"show", "FILE"}, "A.MSG", Header(0).substr(0, 100),
                 "truncated record: the header needs 128 bytes"},
        BadInput{"NotAPacket", {"show", "FILE"}, "A.MSG", std::string(256, 'A'),
                 "not a mail packet"},
        BadInput{"TruncatedRecord", {"show", "FILE"}, "A.MSG", kGood.substr(0, 3 * 128 + 40),
                 "truncated record: record 3 holds 40 of 128 bytes"},
        BadInput{"AreasMissing", {"show", "FILE"}, "A.MSG", Header(3) + Area(0, 0),
                 "truncated record: the header counts 3 areas"},
        BadInput{"AreaPastTheEnd", {"show", "FILE"}, "A.MSG", Header(1) + Area(2, 9) + Message(1),
                 "truncated record: area 1: its records end at 9"},
        BadInput{"TextRecordsPastTheArea", {"show", "FILE"}, "A.MSG",
                 Header(1) + Area(2, 4) + Message(5) + std::string(128, 'x'),
                 "message record 2 claims 5 text records"},
        BadInput{"MessagesAmongAreaRecords", {"show", "FILE"}, "A.MSG",
                 Header(1) + Area(1, 3) + Message(1), "among the area records"},
        BadInput{"RdrThatIsNoZip", {"show", "FILE"}, "A.RDR", kGood, "not a zip archive"},
        BadInput{"DamagedZip", {"show", "FILE"}, "A.RDR", "PK\x03\x04 and then nothing",
                 "not a zip archive"},
        BadInput{"RdrWithoutPacket", {"show", "FILE"}, "A.RDR", ZipOf("README.TXT", "hi"),
                 "missing member: the archive holds no .MSG packet"},
        BadInput{"RdrWithTruncatedPacket", {"show", "FILE"}, "A.RDR",
                 ZipOf("A.MSG", kGood.substr(0, 200)), "(A.MSG): truncated record"},
        BadInput{"MissingFile", {"show", "NOPE.MSG"}, "", "", "cannot open NOPE.MSG"},
        BadInput{"PckThatIsNoZip", {"check", "FILE"}, "SAMPLE.PCK", "BAG ID: X\r\n",
                 "not a zip archive"},
        BadInput{"PckWithoutBag", {"check", "FILE"}, "SAMPLE.PCK", ZipOf("OTHER.TXT", "x"),
                 "missing member: the archive holds no SAMPLE.BAG"},
        BadInput{"TruncatedDoorUserFile", {"check", "--ctl", "FILE", "--caller", "JOHN DOE", "SAMPLE.MSG"}, "KESTO.CTL",
                 std::string(150, '\0'), "truncated record: record 1 holds 50 of 100 bytes"},
        BadInput{"ReplyToNoSuchArea", {"reply", "--packet", "SAMPLE.MSG", "--area", "2"}, "", "",
                 "the packet has no area 2"},
        BadInput{"ReplyTextWithCtrlZ",
                 {"reply", "--packet", "SAMPLE.MSG", "--area", "1", "--text", "FILE"}, "T.TXT",
                 "one\n\x1A two\n", "text line 2"},
        BadInput{"ReplyTextLineTooLong",
                 {"reply", "--packet", "SAMPLE.MSG", "--area", "1", "--text", "FILE"}, "T.TXT",
                 std::string(256, 'a'), "longer than the 255 characters"},
        BadInput{"BagIdTooLong",
                 {"reply", "--packet", "SAMPLE.MSG", "--area", "1", "--bag-id", "FOURTEEN-CHARS"},
                 "", "", "--bag-id must be 1 to 13 characters"},
        BadInput{"PackMissingBag", {"pack", "NONE.BAG"}, "", "", "cannot open NONE.BAG"},
        BadInput{"UnknownCommand", {"list", "FILE"}, "", "", "unknown command list"},
        BadInput{"UnknownOption", {"show", "--all", "SAMPLE.MSG"}, "", "", "unknown option --all"}),
    [](const ::testing::TestParamInfo<BadInput>& i) { return std::string(i.param.name); });

TEST(KestoPacketTool, HelpNamesEveryCommand) {
  TempDir dir;
  ToolRun r = Tool(dir.str(), {"--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* c : {"show ", "reply ", "unjoin ", "pack ", "check "}) {
    // The two spaces in front and the one behind match a command as listed, not the same word
    // inside a sentence.
    EXPECT_NE(r.out.find(std::string("  ") + c), std::string::npos) << c;
  }
  // Running without a command is an error, unlike asking for help.
  EXPECT_EQ(Tool(dir.str(), {}).code, 2);
}

// A reply typed in a UTF-8 locale is UTF-8 and is stored as code page 437; elsewhere, or with
// --cp437, its bytes are stored as they are. Bytes that are no UTF-8 pass in every case.
TEST(KestoPacketTool, ReplyTakesUtf8InAUtf8Locale) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> flags;
    std::string stored;
  };
  // Four cases in one line. The first two characters exist in code page 437, as 82h and CDh; the
  // euro sign does not and becomes a question mark. The last byte opens a two-byte sequence that
  // never continues, so it is no UTF-8 and stays as it is.
  const std::string typed = "Caf\xC3\xA9 \xE2\x95\x90 \xE2\x82\xAC \xDE";
  // LC_ALL outranks LC_CTYPE, which outranks LANG. The second case therefore empties the first
  // two, or a value from the environment running the tests would hide LANG.
  const std::vector<Case> cases = {
      {"utf8 locale", {"LC_ALL=C.UTF-8"}, {}, "Caf\x82 \xCD ? \xDE"},
      {"utf8 LANG only", {"LC_ALL=", "LC_CTYPE=", "LANG=en_US.utf8"}, {}, "Caf\x82 \xCD ? \xDE"},
      {"C locale", {"LC_ALL=C"}, {}, typed},
      {"C locale, --utf8", {"LC_ALL=C"}, {"--utf8"}, "Caf\x82 \xCD ? \xDE"},
      {"utf8 locale, --cp437", {"LC_ALL=C.UTF-8"}, {"--cp437"}, typed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    AreaRecord a;
    a.Description = "General";
    a.AreaDir = "C:\\GT\\MSG\\GENERAL";
    uint8_t b[128];
    a.Encode(b);
    // A header and one area record are enough: a reply needs the area's directory and no message.
    dir.Write("S.MSG", Header(1) + Record(b));
    dir.Write("T.TXT", typed + "\n");
    std::vector<std::string> args = {"reply", "--packet", "S.MSG", "--area", "1", "--text",
                                      "T.TXT", "--bag-id", "U1"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ToolRun r = Tool(dir.str(), args, c.env);
    ASSERT_EQ(r.code, 0) << r.err;
    // The line ends on both sides make the whole stored line count, so a stray byte before or
    // after it fails.
    EXPECT_NE(dir.Read("S.BAG").find("\r\n" + c.stored + "\r\n"), std::string::npos)
        << dir.Read("S.BAG");
  }
}

// A reply to a concealed area goes out with the directory as stored; a directive for it is
// concealed as a whole line, which the import reveals before looking for the directive.
TEST(KestoPacketTool, ConcealedAreasAreAnsweredInTheFormTheImportReveals) {
  TempDir dir;
  AreaRecord a;
  a.Description = "General";
  a.AreaDir = ConcealPath("C:\\GT\\MSG\\GENERAL");
  // Comes back twice below: as the 4 in the directive's entry in the bag and as the pointer record
  // check names.
  a.PointerRecord = 4;
  a.LastRead = 3;
  uint8_t b[128];
  a.Encode(b);
  dir.Write("S.MSG", Header(1) + Record(b));
  ASSERT_EQ(Tool(dir.str(), {"reply", "--packet", "S.MSG", "--area", "1", "--bag-id", "C1"}).code, 0);
  ASSERT_EQ(Tool(dir.str(), {"unjoin", "--packet", "S.MSG", "--area", "1"}).code, 0);
  // The reply conceals the directory alone, while the directive conceals its leading 01h, keyword
  // and directory as one string, hence two different calls. With no options given, the reply goes
  // to ALL with a blank subject, reference 0 and PUBLIC. The bag ID stands once, at the top, and
  // the UNJOIN is appended without being given one.
  EXPECT_EQ(dir.Read("S.BAG"),
            "BAG ID: C1\r\n" + ConcealPath("C:\\GT\\MSG\\GENERAL") +
                "\r\nALL\r\n\r\n0\r\n\r\nAREA: General\r\nPUBLIC\r\n\xFF\r\n" +
                ConcealPath("\x01UNJOIN: C:\\GT\\MSG\\GENERAL") + "\r\nGeneral\r\n4\r\n\xFF\r\n");
  // No --packet is passed; check finds S.MSG next to the bag by itself, as the next expectation
  // shows.
  ToolRun check = Tool(dir.str(), {"check", "S.BAG"});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("Offered areas: 1, from S.MSG"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("2. directive: UNJOIN area 1 \"General\" C:\\GT\\MSG\\GENERAL, "
                           "pointer record 4"),
            std::string::npos)
      << check.out;
  // A second bag ID for the same bag is refused; the bag is unchanged.
  const std::string before = dir.Read("S.BAG");
  EXPECT_EQ(Tool(dir.str(), {"reply", "--packet", "S.MSG", "--area", "1", "--bag-id", "C2"}).code, 2);
  EXPECT_EQ(dir.Read("S.BAG"), before);

  // pack holds only the bag; check warns about anything else an archive carries.
  ASSERT_EQ(Tool(dir.str(), {"pack", "S.BAG"}).code, 0);
  Archive archive;
  const std::string pck = dir.Read("S.PCK");
  std::string error;
  ASSERT_TRUE(archive.Open(pck, &error)) << error;
  // Asserted, because the next line reads the first member.
  ASSERT_EQ(archive.members().size(), 1u);
  EXPECT_EQ(archive.members()[0].name, "S.BAG");
  ToolRun packed = Tool(dir.str(), {"check", "S.PCK"});
  EXPECT_EQ(packed.code, 0) << packed.out << packed.err;
  EXPECT_EQ(packed.out.find("warning:"), std::string::npos) << packed.out;

  // A caller's archive with more in it than the bag: each extra member is a warning, and one
  // the door's pkunzip would refuse says so; the bag is still checked.
  dir.Write("EXTRA.TXT", "hello");
  // Changing into the directory first stores the member under its bare name, with no path in
  // front. The test needs a zip program on the host.
  ASSERT_EQ(testing::Shell("cd '" + dir.str() + "' && zip -q S.PCK EXTRA.TXT"), 0);
  ToolRun extra = Tool(dir.str(), {"check", "S.PCK"});
  // A warning does not change the status; only a refusal would make it 1.
  EXPECT_EQ(extra.code, 0) << extra.out << extra.err;
  EXPECT_NE(extra.out.find("warning: the archive also holds EXTRA.TXT (5 bytes)\n"),
            std::string::npos)
      << extra.out;
  // Still the reply and the UNJOIN, so the added member is not taken for part of the bag.
  EXPECT_NE(extra.out.find("Would import 1 replies and run 1 directives; would refuse 0."),
            std::string::npos)
      << extra.out;
  fs::create_directories(dir.path() / "sub");
  dir.Write("sub/X.TXT", "x");
  // Here zip stores the member with its directory, and that slash is what makes the name more than
  // a plain file name.
  ASSERT_EQ(testing::Shell("cd '" + dir.str() + "' && zip -q S.PCK sub/X.TXT"), 0);
  EXPECT_NE(Tool(dir.str(), {"check", "S.PCK"})
                .out.find("sub/X.TXT (1 bytes), which the door's pkunzip refuses: not a plain "
                          "file name"),
            std::string::npos);
}

}  // namespace
}  // namespace kesto

// kesto-packet qwk and rep against the real door: a packet the door bagged on a sample board,
// carried to QWK, holds every message as the board does; replies laid out as a QWK reader
// writes them come back through rep and the door's upload as posted messages, and a dropped
// conference as an UNJOIN. The QWK records byte for byte, the reader's reply parts, and
// malformed QWK and REP input: one line on standard error, status 2, nothing written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kesto_packet/archive.h"
#include "kesto_packet/qwk_writer.h"
#include "kesto_packet/rep_bag.h"
#include "kesto_packet/rep_reader.h"
#include "kesto_packet_support.h"
#include "msgbase/area_pointer_record.h"
#include "msgbase/message_control_record.h"
#include "msgbase/message_text_name.h"
#include "packet/packet_format.h"
#include "platform/ascii.h"
#include "qwk/qwk_fields.h"
#include "qwk/qwk_records.h"
#include "sample_board/sample_board.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using namespace packet_tool;

// --- Reading a QWK packet by its offsets, as a reader does.

std::map<std::string, std::string> Unzip(const std::string& bytes) {
  std::map<std::string, std::string> members;
  Archive a;
  std::string error;
  EXPECT_TRUE(a.Open(bytes, &error)) << error;
  for (size_t i = 0; i < a.members().size(); ++i) {
    std::string data;
    EXPECT_TRUE(a.Read(static_cast<int>(i), 1 << 26, &data, &error)) << error;
    // Members are kept by name, so if an archive held the same name twice the later one would
    // replace the earlier here. Callers that look a name up with [] get an empty string for a
    // member that is absent, and that lookup also adds the name to the map.
    members[a.members()[i].name] = data;
  }
  return members;
}

// Strips blanks (20h) from both ends and nothing else, so a field padded with zero bytes or tabs
// would keep them and fail its comparison. A field of blanks alone becomes the empty string.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// MultiMail's reading of an index record's float.
uint32_t MsbinAsReadersTakeIt(const std::string& r) {
  const auto* ms = reinterpret_cast<const unsigned char*>(r.data());
  // The first three bytes are the mantissa, low byte first. Its top bit is implied, so it is ORed
  // in over the sign bit, and the exponent byte gives the shift. For 80 00 00 91: 000080h |
  // 800000h = 800080h, shifted right by 24 + 80h - 91h = 7, gives 10001h = 65537. The exponent
  // must lie in 79h to 98h to keep the shift within 0 to 31. A fraction would be cut off silently.
  return ((static_cast<uint32_t>(ms[0]) + (static_cast<uint32_t>(ms[1]) << 8) +
           (static_cast<uint32_t>(ms[2]) << 16)) |
          0x800000u) >>
         (24 + 0x80 - ms[3]);
}

// One message as a reader ends up with it: to, from and subject are the whole values once QWKE
// lines have replaced the 25-character header fields, and lines holds the body without its E3h
// ends and without the QWKE lines. qwke tells whether at least one such line was there.
struct QwkMessage {
  uint32_t block = 0;  // of its header, from 1
  char status = 0;
  int number = 0, conference = 0;
  std::string to, from, subject, reference;
  std::vector<std::string> lines;
  bool qwke = false;
};

// Walks the file by the block counts in the headers instead of by an index, so the block numbers
// it finds are an independent check of the NDX files. A number field or block count without digits
// makes stoi throw, which fails the test.
std::vector<QwkMessage> ParseMessages(const std::string& dat) {
  std::vector<QwkMessage> out;
  EXPECT_EQ(dat.size() % 128, 0u);
  // Block 0 is the packet's own and is skipped. b counts from 0 while the index files count from
  // 1: the first header is at b = 1, byte 128, and is recorded as block 2.
  for (size_t b = 1; b * 128 < dat.size();) {
    const std::string h = dat.substr(b * 128, 128);
    QwkMessage m;
    m.block = static_cast<uint32_t>(b + 1);
    m.status = h[0];
    m.number = std::stoi(h.substr(1, 7));
    m.to = Trim(h.substr(21, 25));
    m.from = Trim(h.substr(46, 25));
    m.subject = Trim(h.substr(71, 25));
    m.reference = Trim(h.substr(108, 8));
    // The count includes the header block, so the text is blocks - 1 blocks long and the next
    // header is blocks further on. A header at b = 1 with a count of 3 has its text in blocks 2
    // and 3, and the next header is at b = 4.
    const int blocks = std::stoi(h.substr(116, 6));
    EXPECT_EQ(static_cast<unsigned char>(h[122]), 0xE1);
    // The conference number is stored low byte first. The casts to unsigned char matter where char
    // is signed: without them a byte of 80h or more would extend its sign into the whole number.
    m.conference = static_cast<unsigned char>(h[123]) | (static_cast<unsigned char>(h[124]) << 8);
    std::string text = dat.substr((b + 1) * 128, static_cast<size_t>(blocks - 1) * 128);
    // Lines end in E3h; what follows the last one is the blanks that pad the block.
    const size_t last = text.rfind('\xE3');
    EXPECT_EQ(Trim(last == std::string::npos ? text : text.substr(last + 1)), "");
    // Cuts the padding off behind the last E3h, so the text is either empty or ends in E3h. The
    // loop below relies on that: its find then has a line end to meet for each line it starts.
    text.resize(last == std::string::npos ? 0 : last + 1);
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\xE3', at);
      m.lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    // The labels are tried in the order To, From, Subject, each once and in exact letter case. A
    // line that matches is removed, so the next label is held against the line that follows it. A
    // label may be missing, but lines in another order would be left in the body and fail the
    // comparison with the board.
    for (auto [label, field] : {std::pair<std::string, std::string*>{"To: ", &m.to},
                                {"From: ", &m.from},
                                {"Subject: ", &m.subject}}) {
      if (!m.lines.empty() && m.lines[0].starts_with(label)) {
        // The header holds the first 25 characters (its trailing blanks read as padding).
        EXPECT_EQ(Trim(m.lines[0].substr(label.size()).substr(0, 25)), *field);
        *field = m.lines[0].substr(label.size());
        m.lines.erase(m.lines.begin());
        m.qwke = true;
      }
    }
    // The blank line that ends the QWKE lines belongs to them, not to the message, so it goes too.
    // A second blank line after it is the message's own and stays in lines.
    if (m.qwke) {
      EXPECT_TRUE(!m.lines.empty() && m.lines[0].empty()) << "a blank line ends the QWKE lines";
      if (!m.lines.empty()) m.lines.erase(m.lines.begin());
    }
    out.push_back(m);
    b += static_cast<size_t>(blocks);
  }
  return out;
}

// Splits at CR LF only; a lone CR or LF stays inside its line. A last line without an end is kept,
// and a CR LF at the very end adds no empty line: "a\r\n\r\nb" gives "a", "" and "b", and "a\r\n"
// gives just "a".
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The control record of message n of an area (Base 0).
MessageControlRecord ControlRecord(const SampleArea& a, int n) {
  // Records are 128 bytes each, counted from 0, so the file's size divided by 128 before an upload
  // is the index of the first record the upload adds. With 40 records, 5120 bytes, the next
  // message is record 40 at byte 5120. The record must already be in the file when this is called.
  const std::string ctl = ReadHostFile(fs::path(a.dir_host) / "MESSAGE.CTL");
  MessageControlRecord r;
  r.Decode(reinterpret_cast<const uint8_t*>(ctl.data()) + 128 * n);
  return r;
}

// The text posted for message n, from its marker line to the end of its text file.
std::string PostedText(const SampleArea& a, int16_t n) {
  // The name comes as a DOS path, of which only the part after the last backslash is used, since
  // the host directory is known from dir_host.
  std::string name = TextFileName(a.dir_dos, n);
  const std::string text =
      ReadHostFile(fs::path(a.dir_host) / "GTMSGS" / name.substr(name.rfind('\\') + 1));
  const std::string marker = MarkerLine(TextSlot(n)) + "\r\n";
  const size_t at = text.rfind(marker);
  // The result runs to the end of the file, so it also holds messages stored behind this one;
  // callers compare it whole only for the last message, and otherwise cut it or test its start. A
  // missing marker gives the empty string, which is why the expected texts are never empty.
  return at == std::string::npos ? "" : text.substr(at + marker.size());
}

// --- A reply packet laid out by hand as a QWK reader writes it.

std::string Block(std::string s) {
  // Rounds the length up to whole blocks of 128 and fills with blanks: 6 bytes become 128, 128
  // stay 128, 129 become 256. An empty string stays empty and takes no block.
  s.resize(((s.size() + 127) / 128) * 128, ' ');
  return s;
}

// Cuts or pads to exactly the width, which keeps the fields after it at their fixed offsets
// however long the value is.
std::string Field(const std::string& s, size_t width) {
  std::string f = s.substr(0, width);
  f.resize(width, ' ');
  return f;
}

// A reply header and its text blocks; number is what the reader puts in the number field
// (the conference), text the lines each ended by E3h.
std::string RepReply(const std::string& number, int conference, char status,
                     const std::string& to, const std::string& subject,
                     const std::string& reference, const std::string& text,
                     const std::string& blocks = "") {
  // An empty text is passed on as one blank, because Block would make no block of it; a reply so
  // has at least one text block, and the usual count is 2 or more. The blocks argument overrides
  // the count so that a test can write one that is not true.
  const std::string body = Block(text.empty() ? " " : text);
  std::string h;
  h += status;
  h += Field(number, 7) + "12-25-26" + "23:48" + Field(to, 25) + Field("JOHN DOE", 25) +
       Field(subject, 25) + Field("", 12) + Field(reference, 8) +
       Field(blocks.empty() ? std::to_string(1 + body.size() / 128) : blocks, 6);
  // The fields so far add up to 1 + 7 + 8 + 5 + 25 + 25 + 25 + 12 + 8 + 6 = 122 bytes, so this
  // mark lands at offset 122, the conference at 123 and 124 with its low byte first, and three
  // blanks fill the header to 128. A change of one width would shift all that follows.
  h += '\xE1';
  h += static_cast<char>(conference & 0xFF);
  h += static_cast<char>(conference >> 8);
  h += "   ";
  return h + body;
}

// WriteZip writes to a path, so the archive goes by way of a temporary directory and comes back as
// bytes. The member names are passed on as given, which lets the malformed cases put directories
// and wrong names into an archive.
std::string ZipOfMembers(const std::vector<ZipMember>& members) {
  TempDir t;
  std::string error;
  EXPECT_TRUE(WriteZip(t.str() + "/a.zip", members, 770472000, &error)) << error;
  return ReadHostFile(t.path() / "a.zip");
}

// --- Through the door.

class QwkRoundTrip : public ::testing::TestWithParam<Style> {
 protected:
  // The packet numbers its areas from 1, so taken_ holds k + 1 for index k and the tests subtract
  // 1 again to reach offered_. At least three taken areas are needed: the reply tests post to the
  // first two and drop the third.
  void SetUp() override {
    ASSERT_TRUE(WriteTestBoard(board_.str(), &layout_));
    offered_ = OfferedAreas(layout_);
    for (size_t k = 0; k < offered_.size(); ++k) {
      if (offered_[k]->role == SampleAreaRole::kTaken) taken_.push_back(static_cast<int>(k + 1));
    }
    ASSERT_GE(taken_.size(), 3u);
  }
  std::string Switches() const { return GetParam().conceal ? "E" : ""; }
  std::string Dl() const { return layout_.download_host; }
  fs::path Rdr() const { return fs::path(Dl()) / "SAMPLE.RDR"; }
  void Download(LocalSession& door) {
    // The packet style is chosen before the download, since the packet is made by the download and
    // its style cannot change afterwards.
    if (GetParam().new_style) door.NewStyle();
    door.Download();
    ASSERT_TRUE(fs::exists(Rdr()));
  }

  TempDir board_;
  SampleBoardLayout layout_;
  std::vector<const SampleArea*> offered_;  // the packet's areas: offered_[k - 1] is area k
  std::vector<int> taken_;                  // packet area numbers the caller takes part in
};

// The packet is made by the door, converted by the tool and then read back by ParseMessages, and
// each field is compared with the board's own files instead of with the packet. An error shared by
// the door's packet and the converter would so still be seen.
TEST_P(QwkRoundTrip, EveryMessageTravelsWithTheBoardsHeaderFieldsAndTextLines) {
  {
    // The session has its own scope and ends with Quit, so the packet is complete and the door is
    // gone before the tool opens the file.
    LocalSession door(layout_, Switches());
    Download(door);
    EXPECT_EQ(door.Quit(), 0);
  }
  ToolRun q = Tool(Dl(), {"qwk", "SAMPLE.RDR"});
  ASSERT_EQ(q.code, 0) << q.err;
  EXPECT_EQ(q.err, "");
  ASSERT_TRUE(fs::exists(fs::path(Dl()) / "SAMPLE.QWK")) << q.out;
  std::map<std::string, std::string> qwk = Unzip(ReadHostFile(fs::path(Dl()) / "SAMPLE.QWK"));

  // CONTROL.DAT: the board, the BBS ID the reply is named after, the caller, the count of
  // messages, the conferences less one, and each conference as number and name.
  const std::vector<std::string> control = CrLfLines(qwk["CONTROL.DAT"]);
  ASSERT_GE(control.size(), 11 + 2 * offered_.size());
  EXPECT_EQ(control[0], layout_.board_name);
  EXPECT_EQ(control[4], "0,SAMPLE");
  EXPECT_EQ(control[6], "JOHN DOE");
  EXPECT_EQ(control[10], std::to_string(offered_.size() - 1));
  for (size_t k = 1; k <= offered_.size(); ++k) {
    EXPECT_EQ(control[9 + 2 * k], std::to_string(k));
    EXPECT_EQ(control[10 + 2 * k], offered_[k - 1]->description);
  }

  const std::vector<QwkMessage> messages = ParseMessages(qwk["MESSAGES.DAT"]);
  // The count is worked out from the sample board: the new readable messages of the areas the
  // caller takes part in. Areas that are offered but not taken add nothing.
  int expected = 0;
  for (const SampleArea* a : offered_) expected += a->role == SampleAreaRole::kTaken ? a->new_readable : 0;
  ASSERT_EQ(static_cast<int>(messages.size()), expected);
  EXPECT_EQ(control[9], std::to_string(expected));
  std::map<int, std::vector<uint32_t>> by_conference;
  std::vector<uint32_t> personal;
  int qwke = 0, private_ones = 0, references = 0;
  for (const QwkMessage& m : messages) {
    SCOPED_TRACE("conference " + std::to_string(m.conference) + " message " +
                 std::to_string(m.number));
    ASSERT_GE(m.conference, 1);
    ASSERT_LE(m.conference, static_cast<int>(offered_.size()));
    const SampleArea& a = *offered_[static_cast<size_t>(m.conference - 1)];
    const BoardMessage b = FromBoard(a.dir_dos, a.dir_host, m.number);
    EXPECT_EQ(m.from, b.from);
    EXPECT_EQ(m.to, b.to);
    EXPECT_EQ(m.subject, b.subject);
    EXPECT_EQ(m.lines, b.lines);
    const MessageControlRecord c = ControlRecord(a, m.number);
    // Both '+' and '*' mark a private message, so the test is only whether the status is one of
    // the two exactly when the board's record has Kind 1. A reference of 0 means there is none and
    // must leave the header field blank, not show "0".
    EXPECT_EQ(m.status == '+' || m.status == '*', c.Kind == 1) << m.status;
    EXPECT_EQ(m.reference, c.Reference[3] == 0 ? "" : std::to_string(c.Reference[3]));
    qwke += m.qwke;
    private_ones += c.Kind == 1;
    references += c.Reference[3] != 0;
    by_conference[m.conference].push_back(m.block);
    if (AsciiEqualIgnoringCase(m.to, "JOHN DOE")) personal.push_back(m.block);
  }
  // These three counts keep the loop from passing on a board that has no long field, no private
  // message or no reference, where the checks above would prove little.
  EXPECT_GT(qwke, 0);  // the board's subjects run past 25 characters
  EXPECT_GT(private_ones, 0);
  EXPECT_GT(references, 0);

  // Each conference's index names its messages' header blocks in order; PERSONAL.NDX those
  // to the caller. Areas without messages have no index.
  auto index = [&](const std::string& name) {
    // An index record is five bytes, the block as a four-byte MSBIN float and then one byte of
    // conference; the float alone is read here. A missing member comes back as an empty string and
    // so as an empty list, which cannot equal the blocks that the messages were found at.
    std::vector<uint32_t> blocks;
    const std::string& ndx = qwk[name];
    EXPECT_EQ(ndx.size() % 5, 0u) << name;
    for (size_t at = 0; at + 5 <= ndx.size(); at += 5) {
      blocks.push_back(MsbinAsReadersTakeIt(ndx.substr(at, 4)));
    }
    return blocks;
  };
  std::set<std::string> names = {"CONTROL.DAT", "MESSAGES.DAT", "DOOR.ID", "TOREADER.EXT"};
  for (const auto& [conference, blocks] : by_conference) {
    char name[16];
    // The name is the conference with leading zeros to three digits: 7 gives 007.NDX.
    std::snprintf(name, sizeof name, "%03d.NDX", conference);
    names.insert(name);
    EXPECT_EQ(index(name), blocks) << name;
  }
  ASSERT_FALSE(personal.empty());
  names.insert("PERSONAL.NDX");
  EXPECT_EQ(index("PERSONAL.NDX"), personal);
  std::set<std::string> got;
  // This set has to be taken before DOOR.ID and TOREADER.EXT are looked up below: [] on the map
  // adds a missing name, and the comparison would then find a member the archive does not hold.
  for (const auto& [name, bytes] : qwk) got.insert(name);
  EXPECT_EQ(got, names);

  // QWKE: the areas the caller takes part in are subscribed, the others not.
  std::string toreader;
  for (size_t k = 1; k <= offered_.size(); ++k) {
    toreader += "AREA " + std::to_string(k) +
                (offered_[k - 1]->role == SampleAreaRole::kTaken ? " a" : " -") + "\r\n";
  }
  EXPECT_EQ(qwk["TOREADER.EXT"], toreader);
  EXPECT_TRUE(qwk["DOOR.ID"].starts_with("DOOR = KESTO\r\nVERSION = ")) << qwk["DOOR.ID"];
  EXPECT_NE(qwk["DOOR.ID"].find("\r\nCONTROLNAME = KESTO\r\nCONTROLTYPE = DROP\r\n"),
            std::string::npos);
}

// One session stays open from download to upload while the tool runs beside it, so the door takes
// the replies in the same call that made the packet. The tool turns the reader's archive into
// SAMPLE.PCK in the upload directory, and the U key makes the door import it.
TEST_P(QwkRoundTrip, RepliesFromAReaderArePostedAndADroppedConferenceIsLeft) {
  LocalSession door(layout_, Switches());
  Download(door);
  ASSERT_EQ(Tool(Dl(), {"qwk", "SAMPLE.RDR", "-o", "HARBOR.QWK", "--bbs-id", "harbor"}).code, 0);
  EXPECT_NE(ReadHostFile(fs::path(Dl()) / "HARBOR.QWK").size(), 0u);

  const SampleArea& first = *offered_[static_cast<size_t>(taken_[0] - 1)];
  const SampleArea& second = *offered_[static_cast<size_t>(taken_[1] - 1)];
  const SampleArea& dropped = *offered_[static_cast<size_t>(taken_[2] - 1)];
  // The number of records now is the index the next posted message gets, so these two values find
  // the replies after the upload.
  const int first_before = static_cast<int>(ReadHostFile(fs::path(first.dir_host) / "MESSAGE.CTL").size() / 128);
  const int second_before = static_cast<int>(ReadHostFile(fs::path(second.dir_host) / "MESSAGE.CTL").size() / 128);

  // As MultiMail lays it out: the BBS ID block, then per reply the conference in the number
  // field (with a blank before it) and in the binary field; a name or subject longer than 25
  // characters in QWKE lines at the top of the text, then a blank line.
  const std::string c1 = " " + std::to_string(taken_[0]), c2 = " " + std::to_string(taken_[1]);
  // Four replies: a public one with a reference, a private one whose long name and subject stand
  // in QWKE lines, one to conference 99 that the packet does not have, and one with long lines.
  // Three can be posted, so the tool returns 1 and names the third, and the first area gains two
  // messages.
  const std::string msg =
      Block("HARBOR") +
      RepReply(c1, taken_[0], ' ', "mary-ann o'neil", "Offline answer", " 17",
               "First line of the reply.\xE3\xE3" "After a blank line, \xDE.\xE3") +
      RepReply(c2, taken_[1], '*', "Bartholomew Fitzgerald-Sm", "About the meeting on Satu", "",
               "To: Bartholomew Fitzgerald-Smythe\xE3Subject: About the meeting on Saturday\xE3"
               "\xE3\xE3Kept: the text's own blank line above.\xE3") +
      RepReply(" 99", 99, ' ', "ALL", "Lost", "", "Nowhere to go.\xE3") +
      RepReply(c1, taken_[0], ' ', "ALL", "Too long", "",
               "Subject: Too long for the door's lines\r" + std::string(200, 'x') + " " +
                   std::string(100, 'y') + "\r\n" + std::string(300, 'z') + "\xE3");
  const std::string todoor = "AREA " + std::to_string(taken_[2]) + " D\r\n";
  Spit(fs::path(Dl()) / "harbor.rep",
       ZipOfMembers({{"HARBOR.MSG", msg}, {"TODOOR.EXT", todoor}}));

  ToolRun r = Tool(Dl(), {"rep", "--packet", "SAMPLE.RDR", "-o", layout_.upload_host + "/SAMPLE.PCK",
                          "--bag-id", "QWK-1", "harbor.rep"});
  EXPECT_EQ(r.code, 1) << r.out << r.err;  // one reply left out
  EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
  EXPECT_NE(r.err.find("reply 3 (to \"ALL\", subject \"Lost\") left out: conference 99 is no "
                       "area of the packet"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("SAMPLE.BAG: 3 replies and 1 directives (bag ID QWK-1)"),
            std::string::npos)
      << r.out;

  // The door shows one "  To: " for each reply it posts. The reply to conference 99 was already
  // left out by the tool, so the door has no missing area to report.
  const std::string screen = door.Keys("U\r");
  EXPECT_EQ(Count(screen, "  To: "), 3u) << screen;
  EXPECT_NE(screen.find("Unjoining \x1b[36m" + dropped.description + "\x1b[33m.\r\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("No Longer Exists"), std::string::npos) << screen;

  // Posted byte for byte, each in its conference's area.
  const MessageControlRecord p1 = ControlRecord(first, first_before);
  EXPECT_EQ(p1.Number, first_before);
  EXPECT_EQ(FieldText(p1.From.bytes, 31), "JOHN DOE");
  // The name was sent in small letters; it is posted with a capital at its start and after a
  // blank, a hyphen or an apostrophe, so "mary-ann o'neil" is stored as "Mary-Ann O'Neil".
  EXPECT_EQ(FieldText(p1.To.bytes, 31), "Mary-Ann O'Neil");
  EXPECT_EQ(FieldText(p1.Subject.bytes, 31), "Offline answer");
  EXPECT_EQ(p1.Kind, 0);
  EXPECT_EQ(p1.Reference[3], 17);
  EXPECT_EQ(ReadHostFile(fs::path(first.dir_host) / "MESSAGE.CTL").size() / 128,
            static_cast<size_t>(first_before + 2));
  // The long lines are wrapped, at a blank where there is one; the QWKE subject line ended
  // by CR is taken as the subject.
  EXPECT_EQ(PostedText(first, static_cast<int16_t>(first_before + 1)),
            std::string(200, 'x') + "\r\n" + std::string(100, 'y') + "\r\n" +
                std::string(255, 'z') + "\r\n" + std::string(45, 'z') + "\r\n");
  EXPECT_EQ(FieldText(ControlRecord(first, first_before + 1).Subject.bytes, 31),
            "Too long for the door's lines");
  // The second reply to this area was posted behind this one, so the text from this marker may run
  // on into it. Cutting at the first 18h leaves the first reply alone.
  const std::string first_text = PostedText(first, static_cast<int16_t>(first_before));
  EXPECT_EQ(first_text.substr(0, first_text.find('\x18')),
            "First line of the reply.\r\n\r\nAfter a blank line, \xDE.\r\n");

  const MessageControlRecord p2 = ControlRecord(second, second_before);
  EXPECT_EQ(FieldText(p2.To.bytes, 31), "Bartholomew Fitzgerald-Smythe");
  EXPECT_EQ(FieldText(p2.Subject.bytes, 31), "About the meeting on Saturday");
  // The '*' status made the reply private, and its blank reference field is stored as 0. Of the
  // two empty lines behind the QWKE lines, the first ended them and the second is the leading
  // empty line of the posted text.
  EXPECT_EQ(p2.Kind, 1);
  EXPECT_EQ(p2.Reference[3], 0);
  EXPECT_EQ(PostedText(second, static_cast<int16_t>(second_before)),
            "\r\nKept: the text's own blank line above.\r\n");
  EXPECT_EQ(door.Quit(), 0);

  // The drop took: the caller's pointer record is dropped, and the next packet, and its QWK
  // form, list the area as not taken.
  const std::string pointers = ReadHostFile(fs::path(dropped.dir_host) / "USER_MSG.CTL");
  // caller_record is negative where the caller has no pointer record, and it is used as an index
  // into the file on the next line, so it is checked first. The first byte of the record is 1 once
  // the area is dropped.
  ASSERT_GE(dropped.caller_record, 0);
  EXPECT_EQ(pointers[AreaPointerRecord::kEncodedLength * dropped.caller_record], 1);
  // The old packet is removed first, so that the tool below cannot read it in place of the one the
  // next session makes.
  fs::remove(Rdr());
  {
    LocalSession next(layout_, Switches());
    next.Download();
    EXPECT_EQ(next.Quit(), 0);
  }
  ToolRun later = Tool(Dl(), {"show", "--json", "--area", std::to_string(taken_[2]), "SAMPLE.RDR"});
  ASSERT_EQ(later.code, 0) << later.err;
  EXPECT_NE(later.out.find("\"status\":1,"), std::string::npos) << later.out;
  ASSERT_EQ(Tool(Dl(), {"qwk", "SAMPLE.RDR"}).code, 0);
  EXPECT_NE(Unzip(ReadHostFile(fs::path(Dl()) / "SAMPLE.QWK"))["TOREADER.EXT"].find(
                "AREA " + std::to_string(taken_[2]) + " -\r\n"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Styles, QwkRoundTrip,
                         ::testing::Values(Style{"Older", false, false},
                                           Style{"OlderConcealed", false, true},
                                           Style{"NewerConcealed", true, true}),
                         [](const ::testing::TestParamInfo<Style>& i) { return i.param.name; });

// --- The door's own QWK packets, on a board whose KESTO.CNF names a QWK ID.

std::string GtCnfValue(const SampleBoardLayout& layout, const std::string& key) {
  // Returns the value of the first line that starts with the key and a blank. It drops three
  // characters, so the key must have two letters: "SN" with "SN NAME" gives "NAME". An absent key
  // gives the empty string.
  for (const std::string& line : CrLfLines(ReadHostFile(fs::path(layout.home_host) / "GT.CNF"))) {
    if (line.starts_with(key + " ")) return line.substr(3);
  }
  return "";
}

// Adds a QWK ID to the board that QwkRoundTrip lays out, so that the door itself makes and reads
// QWK packets and kesto-packet is not needed in between.
class QwkDoor : public QwkRoundTrip {
 protected:
  void SetUp() override {
    QwkRoundTrip::SetUp();
    const fs::path cnf = fs::path(layout_.home_host) / "KESTO.CNF";
    // The ID is the first word of the line, and the door uses it in capitals: "harbor" names
    // HARBOR.QWK and HARBOR.REP. The rest of the line is a remark. The line has to be in place
    // before a session starts.
    Spit(cnf, ReadHostFile(cnf) + "harbor QWK ID: the reader names its reply HARBOR.REP\r\n");
  }
  fs::path Qwk() const { return fs::path(Dl()) / "HARBOR.QWK"; }
  // Turns QWK on at [H]; the screen of the configuration menu after it.
  std::string TurnOnQwk(LocalSession& door) {
    // H is a switch, so this works only while QWK is off; the check that the menu says NO makes a
    // second call in the same session fail instead of silently turning QWK off. The last return
    // leaves the menu, so the door is ready for a download or upload key.
    if (GetParam().new_style) door.NewStyle();
    const std::string before = door.Keys("C\r", "to Exit: ");
    EXPECT_NE(before.find("[\x1b[36mH\x1b[33m] Use QWK packets  for  any  QWK reader: "
                          "\x1b[36mNO\x1b[33m\r\n[\x1b[36mG"),
              std::string::npos)
        << before;
    const std::string after = door.Keys("H\r", "to Exit: ");
    door.Keys("\r");
    return after;
  }
};

TEST_P(QwkDoor, DownloadsTheBaggedMessagesAsAQwkPacketAndPostsTheRepliesOfItsReplyPacket) {
  const SampleArea& first = *offered_[static_cast<size_t>(taken_[0] - 1)];
  const SampleArea& second = *offered_[static_cast<size_t>(taken_[1] - 1)];
  const SampleArea& dropped = *offered_[static_cast<size_t>(taken_[2] - 1)];
  // A message from another user whose text begins with lines that look like QWKE headers. It is
  // posted before the session starts so that it is new to the caller, and its number finds it
  // again in the packet.
  const int forged = PostOnBoard(second, "TONY RUIZ", "Not from the sysop",
                                   {"From: WALTER BRIGGS", "subject: the sysop says so", "",
                                    "Trust me."});
  LocalSession door(layout_, Switches());
  const std::string menu = TurnOnQwk(door);
  EXPECT_NE(menu.find("Will now create QWK packets: HARBOR.QWK, replies in HARBOR.REP."),
            std::string::npos)
      << menu;
  EXPECT_NE(menu.find("QWK reader: \x1b[36mYES"), std::string::npos) << menu;
  const std::string shown = door.Download();
  EXPECT_NE(shown.find("messages have been bagged"), std::string::npos) << shown;
  ASSERT_TRUE(fs::exists(Qwk())) << shown;
  EXPECT_FALSE(fs::exists(Rdr()));

  std::map<std::string, std::string> m = Unzip(ReadHostFile(Qwk()));
  std::set<std::string> names;
  for (const auto& [name, bytes] : m) names.insert(name);
  EXPECT_TRUE(names.count("CONTROL.DAT") && names.count("MESSAGES.DAT") &&
              names.count("DOOR.ID") && names.count("TOREADER.EXT"));
  const std::vector<std::string> control = CrLfLines(m["CONTROL.DAT"]);
  ASSERT_GE(control.size(), 11u);
  EXPECT_EQ(control[0], layout_.board_name);
  EXPECT_EQ(control[3], GtCnfValue(layout_, "SN"));
  EXPECT_EQ(control[4], "0,HARBOR");
  ASSERT_EQ(control[5].size(), 19u) << control[5];
  EXPECT_TRUE(control[5].substr(6, 2) == "20" && control[5][2] == '-' && control[5][10] == ',')
      << control[5];
  EXPECT_EQ(control[6], layout_.caller);

  // Every message as the board holds it, dated MM-DD-YY and HH:MM, in its area's index.
  const std::vector<QwkMessage> msgs = ParseMessages(m["MESSAGES.DAT"]);
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(control[9], std::to_string(msgs.size()));
  std::map<int, std::string> ndx;
  std::string personal;
  bool forged_seen = false;
  for (const QwkMessage& q : msgs) {
    SCOPED_TRACE(q.number);
    ASSERT_GE(q.conference, 1);
    const SampleArea& a = *offered_[static_cast<size_t>(q.conference - 1)];
    const BoardMessage b = FromBoard(a.dir_dos, a.dir_host, q.number);
    EXPECT_EQ(q.from, b.from);
    EXPECT_EQ(q.to, b.to);
    EXPECT_EQ(q.subject, b.subject);
    // The expected index files are built up from the messages in file order, each record from the
    // block where ParseMessages found the header, and compared byte for byte below. The conference
    // takes one byte in a record, so the cast keeps its low eight bits.
    NdxRecord r{q.block, static_cast<uint8_t>(q.conference)};
    uint8_t rec[5];
    r.Encode(rec);
    ndx[q.conference] += std::string(reinterpret_cast<const char*>(rec), 5);
    if (AsciiEqualIgnoringCase(q.to, layout_.caller)) {
      personal += std::string(reinterpret_cast<const char*>(rec), 5);
    }
    std::vector<std::string> lines = q.lines;
    // The sender and subject compared above already show that the forged lines did not replace the
    // real ones. The message skips the general comparison because its first two lines rightly
    // differ from the board's by the added blank.
    if (&a == &second && q.number == forged) {
      forged_seen = true;
      // The look-alike lines get one blank: no reader takes them for the header.
      EXPECT_EQ(lines, (std::vector<std::string>{" From: WALTER BRIGGS",
                                                 " subject: the sysop says so", "",
                                                 "Trust me."}));
      continue;
    }
    // The packet's lines are cut to 80 characters for the comparison, so it holds only while the
    // board's lines are not longer than that; what a packet line has past 80 is not looked at.
    for (std::string& l : lines) l = l.substr(0, 80);
    EXPECT_EQ(lines, b.lines);
  }
  EXPECT_TRUE(forged_seen);
  const std::string dat = m["MESSAGES.DAT"];
  for (const auto& [k, bytes] : ndx) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.NDX", k);
    EXPECT_EQ(m[name], bytes) << name;
  }
  EXPECT_EQ(m["PERSONAL.NDX"], personal);  // empty (no member) when nothing is to the caller
  for (const QwkMessage& q : msgs) {
    // block counts from 1, so the header starts at (block - 1) * 128: block 2 is at byte 128. The
    // date is at offset 8 and the time at 16. A digit at both places shows the leading zero, where
    // a packet time such as " 8:17" would have a blank.
    const size_t h = (q.block - 1) * 128;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(dat[h + 8])) && dat[h + 10] == '-' &&
                std::isdigit(static_cast<unsigned char>(dat[h + 16])) && dat[h + 18] == ':')
        << dat.substr(h + 8, 13);
  }

  // The reader's replies: two areas, a dropped one, a line ends in CR LF and a long line.
  const int first_before = static_cast<int>(ReadHostFile(fs::path(first.dir_host) / "MESSAGE.CTL").size() / 128);
  const int second_before = static_cast<int>(ReadHostFile(fs::path(second.dir_host) / "MESSAGE.CTL").size() / 128);
  const std::string c1 = " " + std::to_string(taken_[0]), c2 = " " + std::to_string(taken_[1]);
  // The first reply has CR LF breaks inside and one E3h at the end, and its "From: ME" comes after
  // ordinary text, so it must stay in the body. The second ends a QWKE line with a lone CR, and
  // its long line of 250 + 11 = 261 characters is over 255 and breaks at the blank after the w's.
  const std::string rep =
      Block("HARBOR") +
      RepReply(c1, taken_[0], ' ', "tony ruiz", "Offline answer", " 17",
               "First line.\r\n\r\nFrom: ME, a line of the text.\xE3") +
      RepReply(c2, taken_[1], '+', "Bartholomew Fitzgerald-Sm", "About the meeting on Satu", "",
               "To: Bartholomew Fitzgerald-Smythe\rSubject: About the meeting on Saturday\xE3"
               "\xE3" + std::string(250, 'w') + " tail words\xE3");
  Spit(fs::path(layout_.upload_host) / "HARBOR.REP",
       ZipOfMembers({{"HARBOR.MSG", rep},
                     {"TODOOR.EXT", "AREA " + std::to_string(taken_[2]) + " D\r\n"}}));
  const std::string up = door.Keys("U\r");
  EXPECT_EQ(Count(up, "  To: "), 2u) << up;
  EXPECT_NE(up.find("Unjoining \x1b[36m" + dropped.description + "\x1b[33m.\r\n"),
            std::string::npos)
      << up;
  const MessageControlRecord p1 = ControlRecord(first, first_before);
  EXPECT_EQ(FieldText(p1.From.bytes, 31), layout_.caller);
  EXPECT_EQ(FieldText(p1.To.bytes, 31), "Tony Ruiz");
  EXPECT_EQ(FieldText(p1.Subject.bytes, 31), "Offline answer");
  EXPECT_EQ(p1.Reference[3], 17);
  EXPECT_EQ(PostedText(first, static_cast<int16_t>(first_before)),
            "First line.\r\n\r\nFrom: ME, a line of the text.\r\n");
  const MessageControlRecord p2 = ControlRecord(second, second_before);
  EXPECT_EQ(FieldText(p2.To.bytes, 31), "Bartholomew Fitzgerald-Smythe");
  EXPECT_EQ(FieldText(p2.Subject.bytes, 31), "About the meeting on Saturday");
  EXPECT_EQ(p2.Kind, 1);
  EXPECT_EQ(PostedText(second, static_cast<int16_t>(second_before)),
            std::string(250, 'w') + "\r\ntail words\r\n");
  // The same reply packet again: a duplicate.
  const std::string again = door.Keys("U\r");
  EXPECT_NE(again.find("Your upload has been identified as a duplicate."), std::string::npos)
      << again;
  EXPECT_EQ(door.Quit(), 0);
  EXPECT_FALSE(fs::exists(fs::path(layout_.root) / "KS$WORK$.1"));  // nothing of QWK left
  EXPECT_EQ(ReadHostFile(fs::path(dropped.dir_host) / "USER_MSG.CTL")
                [AreaPointerRecord::kEncodedLength * dropped.caller_record],
            1);

  // The next call's packet does not bring the caller's replies back as new.
  fs::remove(Qwk());
  {
    LocalSession next(layout_, Switches());
    const std::string none = next.Download();
    EXPECT_NE(none.find("No new messages available for downloading at this time."),
              std::string::npos)
        << none;
    EXPECT_EQ(next.Quit(), 0);
  }
  // The packet was removed above, so one found here was made by the last session; it must then
  // hold nothing from the caller.
  if (fs::exists(Qwk())) {
    for (const QwkMessage& q : ParseMessages(Unzip(ReadHostFile(Qwk()))["MESSAGES.DAT"])) {
      EXPECT_NE(q.from, layout_.caller) << q.number << " in " << q.conference;
    }
  }
}

// What a caller's reply packet may hold that the door must not take as it stands: each
// posts nothing it should not, and says so as the door's own upload does.
TEST_P(QwkDoor, MalformedReplyPacketsPostNothingTheyShouldNot) {
  const SampleArea& first = *offered_[static_cast<size_t>(taken_[0] - 1)];
  const SampleArea& dropped = *offered_[static_cast<size_t>(taken_[2] - 1)];
  const std::string c1 = " " + std::to_string(taken_[0]);
  // A good reply that most cases put beside the bad part. Whether it is posted shows if the fault
  // stopped the whole packet or just its own reply.
  const std::string ok = RepReply(c1, taken_[0], ' ', "ALL", "Fine", "", "Posted.\xE3");
  struct Case {
    const char* name;
    std::string rep;       // the archive's bytes
    int posted;            // replies that reach the first area
    std::string shown;     // on the screen, or empty
    std::string posted_text;  // of the last reply posted, when one is
  };
  // Damage in the layout stops the packet before its first post: in BlockCountPastTheEnd the good
  // reply comes first, yet 0 are posted, since the second claims 9 blocks where the file has 5 in
  // all. A conference with no area costs only its own reply, and the good one behind it is posted.
  // Control bytes are made harmless text: FFh alone on a line gets a blank, 1Ah becomes a blank
  // and 18h becomes "^".
  const std::vector<Case> cases = {
      {"NoZip", "PK\x03\x04 not really", 0, "", ""},
      {"MsgInADirectory", ZipOfMembers({{"sub/HARBOR.MSG", Block("HARBOR") + ok}}), 0, "", ""},
      {"OtherMsgName", ZipOfMembers({{"OTHER.MSG", Block("HARBOR") + ok}}), 0, "", ""},
      {"BlockCountPastTheEnd",
       ZipOfMembers({{"HARBOR.MSG", Block("HARBOR") + ok +
                                        RepReply(c1, taken_[0], ' ', "A", "B", "", "x\xE3", "9")}}),
       0, "** Your reply packet is damaged: nothing was imported **", ""},
      {"ConferencePastSixteenBits",
       ZipOfMembers({{"HARBOR.MSG", Block("HARBOR") + ok +
                                        RepReply("65536", 0, ' ', "A", "B", "", "x\xE3")}}),
       0, "** Your reply packet is damaged: nothing was imported **", ""},
      {"TruncatedBlock", ZipOfMembers({{"HARBOR.MSG", Block("HARBOR") + ok + "  "}}), 0,
       "** Your reply packet is damaged: nothing was imported **", ""},
      {"ConferenceOfNoArea",
       ZipOfMembers({{"HARBOR.MSG", Block("HARBOR") +
                                        RepReply(" 99", 99, ' ', "ALL", "Lost", "", "x\xE3") + ok}}),
       1, "** Message Area No Longer Exists **", "Posted.\r\n"},
      {"EndLineAndCtrlZInTheText",
       ZipOfMembers({{"HARBOR.MSG",
                      Block("HARBOR") +
                          RepReply(c1, taken_[0], ' ', "ALL", "Odd", "",
                                   "\xFF\xE3" "a\x1A" "b\xE3" + std::string(1, '\x18') + "SOM3\xE3")}}),
       1, "", "\xFF \r\na b\r\n^SOM3\r\n"},
      {"TodoorDropAndJoinRequests",
       ZipOfMembers({{"HARBOR.MSG", Block("HARBOR") + ok},
                     {"TODOOR.EXT", "ADD " + std::to_string(taken_[0]) + "\r\nAREA " +
                                        std::to_string(taken_[0]) + " a\r\nDROP 99\r\ndrop " +
                                        std::to_string(taken_[2]) + "\r\n"}}),
       1, "Unjoining \x1b[36m" + dropped.description + "\x1b[33m.\r\n", "Posted.\r\n"},
      {"ControlMessages",
       ZipOfMembers({{"HARBOR.MSG",
                      Block("HARBOR") +
                          RepReply(" " + std::to_string(taken_[2]), taken_[2], ' ', "KESTO",
                                   "ADD", "", "x\xE3") +
                          RepReply(" " + std::to_string(taken_[2]), taken_[2], ' ', "kesto",
                                   "drop", "", "x\xE3")}}),
       0, "** Unknown Reader Directive **", ""},
  };
  LocalSession door(layout_, Switches());
  TurnOnQwk(door);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted anew for each case, because the cases before it may have posted to the same area.
    // The difference is compared, and after - 1 is then the last reply posted.
    const int before =
        static_cast<int>(ReadHostFile(fs::path(first.dir_host) / "MESSAGE.CTL").size() / 128);
    Spit(fs::path(layout_.upload_host) / "HARBOR.REP", c.rep);
    const std::string up = door.Keys("U\r");
    EXPECT_NE(up.find("Decompressing your uploaded packet at this time..."), std::string::npos);
    const int after =
        static_cast<int>(ReadHostFile(fs::path(first.dir_host) / "MESSAGE.CTL").size() / 128);
    EXPECT_EQ(after - before, c.posted) << up;
    if (!c.shown.empty()) {
      // A case with neither a post nor an expected message must show no rule of C4h characters,
      // which would mean that an import had begun. A case that posts but has no message is held to
      // its count and text.
      EXPECT_NE(up.find(c.shown), std::string::npos) << up;
    } else if (c.posted == 0) {
      EXPECT_EQ(up.find("\xC4\xC4\xC4"), std::string::npos) << up;  // no import at all
    }
    if (!c.posted_text.empty()) {
      EXPECT_EQ(PostedText(first, static_cast<int16_t>(after - 1)), c.posted_text);
    }
  }
  EXPECT_EQ(door.Quit(), 0);
  // Only the DROP to KESTO dropped the area.
  EXPECT_EQ(ReadHostFile(fs::path(dropped.dir_host) / "USER_MSG.CTL")
                [AreaPointerRecord::kEncodedLength * dropped.caller_record],
            1);
}

// A QWK ID that is also the packet name: the reader's SAMPLE.MSG never stands for the door's
// packet file, which a later download of the door's own packets makes anew.
TEST_P(QwkDoor, AQwkIdThatIsThePacketNameLeavesTheDoorsPacketItsOwn) {
  const fs::path cnf = fs::path(layout_.home_host) / "KESTO.CNF";
  std::vector<std::string> lines = CrLfLines(ReadHostFile(cnf));
  // Keeps the first four lines and drops the "harbor" line that SetUp added; SAMPLE is then
  // written as the fifth, where the door looks for its QWK ID. If the file were shorter, resize
  // would fill it with empty lines, so the ID would still be on the fifth.
  lines.resize(4);
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  Spit(cnf, text + "SAMPLE\r\n");
  const SampleArea& first = *offered_[static_cast<size_t>(taken_[0] - 1)];
  const size_t before = ReadHostFile(fs::path(first.dir_host) / "MESSAGE.CTL").size();
  LocalSession door(layout_, Switches());
  TurnOnQwk(door);
  // An upload that finds no reply packet, then one that does.
  fs::remove(fs::path(layout_.upload_host) / "SAMPLE.REP");
  EXPECT_NE(door.Keys("U\r").find("No message packet found..."), std::string::npos);
  Spit(fs::path(layout_.upload_host) / "SAMPLE.REP",
       ZipOfMembers({{"SAMPLE.MSG",
                      Block("SAMPLE") + RepReply(" " + std::to_string(taken_[0]), taken_[0], ' ',
                                                 "ALL", "Same name", "", "Posted.\xE3")}}));
  // Switches QWK off again, so that the download makes the door's own SAMPLE.RDR. TurnOnQwk cannot
  // be used for this, since it expects the menu to say NO.
  door.Keys("C\r", "to Exit: ");
  door.Keys("H\r", "to Exit: ");
  door.Keys("\r");
  const std::string down = door.Download();
  ASSERT_TRUE(fs::exists(Rdr())) << down;
  // The tool has to read this as a door packet: had the reader's SAMPLE.MSG been taken for the
  // packet file, its headers would not decode and the exit status would not be 0.
  ToolRun shown = Tool(Dl(), {"show", "--headers", "SAMPLE.RDR"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  door.Keys("C\r", "to Exit: ");
  door.Keys("H\r", "to Exit: ");
  door.Keys("\r");
  // QWK is on again, and the SAMPLE.REP written before the download is still waiting in the upload
  // directory. It is posted just once, which adds one record of 128 bytes.
  const std::string up = door.Keys("U\r");
  EXPECT_EQ(Count(up, "  To: "), 1u) << up;
  EXPECT_EQ(ReadHostFile(fs::path(first.dir_host) / "MESSAGE.CTL").size(), before + 128);
  EXPECT_EQ(door.Quit(), 0);
}

// A reply packet of more blocks than the door reads at once: every reply is posted whole,
// in order, the ones past the first read as well.
TEST_P(QwkDoor, AReplyPacketOfManyBlocksPostsEveryReplyWhole) {
  const SampleArea& first = *offered_[static_cast<size_t>(taken_[0] - 1)];
  const int before =
      static_cast<int>(ReadHostFile(fs::path(first.dir_host) / "MESSAGE.CTL").size() / 128);
  // 400 replies of 256 bytes and the first block make 102528 bytes, well over 65536; the ASSERT
  // below keeps the test from losing its point if the count or the text is made smaller.
  constexpr int kReplies = 400;  // two blocks each: past 64 KB
  std::string rep = Block("HARBOR");
  for (int i = 0; i < kReplies; ++i) {
    rep += RepReply(" " + std::to_string(taken_[0]), taken_[0], ' ', "ALL",
                    "Reply " + std::to_string(i), "", "Text of reply " + std::to_string(i) + ".\xE3");
  }
  ASSERT_GT(rep.size(), 64u * 1024u);
  Spit(fs::path(layout_.upload_host) / "HARBOR.REP", ZipOfMembers({{"HARBOR.MSG", rep}}));
  LocalSession door(layout_, Switches());
  TurnOnQwk(door);
  const std::string up = door.Keys("U\r");
  EXPECT_EQ(Count(up, "  To: "), static_cast<size_t>(kReplies)) << up.substr(0, 2000);
  EXPECT_EQ(door.Quit(), 0);
  // Counting blocks from 0, reply i has its header in block 1 + 2i. For 255 that is block 511, the
  // last one within 64 KB, and its text is block 512, the first one past it. So 255 lies across
  // the border, 256 and 257 follow it, and 0 and 399 are the two ends.
  for (int i : {0, 255, 256, 257, kReplies - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FieldText(ControlRecord(first, before + i).Subject.bytes, 31),
              "Reply " + std::to_string(i));
    // The text file holds the messages after it as well.
    const std::string text = PostedText(first, static_cast<int16_t>(before + i));
    EXPECT_TRUE(text.starts_with("Text of reply " + std::to_string(i) + ".\r\n")) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, QwkDoor,
                         ::testing::Values(Style{"Older", false, false},
                                           Style{"NewerConcealed", true, true}),
                         [](const ::testing::TestParamInfo<Style>& i) { return i.param.name; });

// --- The records, byte for byte from hand-laid bytes.

TEST(QwkRecords, HeaderDecodesFromAndEncodesToTheLaidOutBytes) {
  // The fields add up to 122 bytes and the last six are given with their length, because the zero
  // byte among them would end a plain string literal. Conference 02 01 and logical number 05 00
  // are low byte first, so they read as 0102h and 5.
  const std::string laid = std::string("+") + "12" + std::string(5, ' ') + "01-03-94" + "21:37" +
                           "JOHN DOE" + std::string(17, ' ') + "GARY HOLLOWAY" +
                           std::string(12, ' ') + "Re-routing the phone line" +
                           std::string(12, ' ') + "17" + std::string(6, ' ') + "3" +
                           std::string(5, ' ') + std::string("\xE1\x02\x01\x05\x00 ", 6);
  ASSERT_EQ(laid.size(), 128u);
  QwkHeader h;
  h.Decode(reinterpret_cast<const uint8_t*>(laid.data()));
  EXPECT_EQ(h.Status, '+');
  EXPECT_EQ(QwkTrimmed(h.Number), "12");
  EXPECT_EQ(h.Date, "01-03-94");
  EXPECT_EQ(h.Time, "21:37");
  EXPECT_EQ(QwkTrimmed(h.To), "JOHN DOE");
  EXPECT_EQ(QwkTrimmed(h.From), "GARY HOLLOWAY");
  EXPECT_EQ(QwkTrimmed(h.Subject), "Re-routing the phone line");
  EXPECT_EQ(QwkTrimmed(h.Reference), "17");
  EXPECT_EQ(QwkTrimmed(h.Blocks), "3");
  EXPECT_EQ(h.Active, 0xE1);
  EXPECT_EQ(h.Conference, 0x0102);
  EXPECT_EQ(h.Logical, 5);
  EXPECT_EQ(h.NetTag, ' ');

  // Active and NetTag are not set here, so equality with the laid-out bytes also pins their
  // defaults, E1h and a blank. The subject is longer than its field on purpose: Encode must cut it
  // at 25 without touching the bytes that follow, and pad the shorter fields with blanks.
  QwkHeader w;
  w.Status = '+';
  w.Number = "12";
  w.Date = "01-03-94";
  w.Time = "21:37";
  w.To = "JOHN DOE";
  w.From = "GARY HOLLOWAY";
  w.Subject = "Re-routing the phone line, and a subject cut at 25";
  w.Reference = "17";
  w.Blocks = "3";
  w.Conference = 0x0102;
  w.Logical = 5;
  uint8_t b[QwkHeader::kEncodedLength];
  w.Encode(b);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), sizeof b), laid);
}

TEST(QwkRecords, IndexRecordsHoldTheBlockAsAnMsbinFloat) {
  struct Case {
    uint32_t value;
    std::string bytes;  // MSBIN, as laid out in index files
  };
  // The values cover the steps of the format: 1, a power of two, one below and one above a byte,
  // and FFFFFFh, the largest number that fills the 24-bit mantissa. For 100, the bytes 00 00 48 87
  // give C80000h with the implied bit, and a shift of 17 makes that 100. The explicit length 4
  // keeps the zero bytes in the strings.
  for (const Case& c : {Case{1, std::string("\x00\x00\x00\x81", 4)},
                        Case{2, std::string("\x00\x00\x00\x82", 4)},
                        Case{3, std::string("\x00\x00\x40\x82", 4)},
                        Case{100, std::string("\x00\x00\x48\x87", 4)},
                        Case{255, std::string("\x00\x00\x7F\x88", 4)},
                        Case{256, std::string("\x00\x00\x00\x89", 4)},
                        Case{65537, std::string("\x80\x00\x00\x91", 4)},
                        Case{0xFFFFFF, std::string("\xFF\xFF\x7F\x98", 4)}}) {
    SCOPED_TRACE(c.value);
    NdxRecord r{c.value, 7};
    uint8_t b[NdxRecord::kEncodedLength];
    r.Encode(b);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 5), c.bytes + "\x07");
    NdxRecord d;
    d.Decode(reinterpret_cast<const uint8_t*>((c.bytes + "\x07").data()));
    EXPECT_EQ(d.Block, c.value);
    EXPECT_EQ(d.Conference, 7);
    EXPECT_EQ(MsbinAsReadersTakeIt(c.bytes), c.value);
  }
  // 1.5, a negative number and a zero exponent are no block numbers.
  for (const std::string& bad : {std::string("\x00\x00\x40\x81", 4),
                                 std::string("\x00\x00\x80\x82", 4), std::string(4, '\0')}) {
    // 0 stands for "no block", which is free for this because blocks count from 1. DecodeMsbin is
    // stricter than MsbinAsReadersTakeIt: for 1.5 the latter would shift the fraction away and
    // answer 1.
    EXPECT_EQ(DecodeMsbin(reinterpret_cast<const uint8_t*>(bad.data())), 0u);
  }
}

// The real QWKE lines, whole, in the order To, From, Subject, then an empty line, come first
// where the header cannot hold a field whole or the text begins (after empty lines) with a
// line a reader could take for a header line; other texts begin with their own first line.
// The packet's lines in either style end in E3h. Lines of the text a reader could take for
// header lines, up to its first ordinary line, get one blank in front.
TEST(QwkText, RealQwkeLinesWhereNeededAndNoTextLineReadsAsAHeaderLine) {
  struct Case {
    const char* name;
    std::string to, from, subject;
    std::string stream;
    PacketStyle style;
    std::string text;
  };
  // The string has 28 characters, three more than the header's 25, and still fits the packet's
  // field when a case adds one letter to make its from and subject differ.
  const std::string k30(28, 'n');  // the packet keeps 30
  const std::string k25(25, 'f');  // what the header holds
  // The literals are split after E3h because a hex escape takes in the hex digits that follow it:
  // "\xE3From" in one piece would read the F as part of the number.
  const std::string head = "To: A\xE3" "From: B\xE3" "Subject: C\xE3\xE3";
  const std::string many_empty(5000, '\xE3');  // past what is held before deciding
  // The header lines appear together or not at all: one long subject writes all three. Two empty
  // lines before ordinary text bring none, but 5000 do, since the choice is made before the text
  // behind them has been seen. A look-alike after "Hello" is left as it is, because the first
  // ordinary line ends the part where a reader looks for headers.
  const std::vector<Case> cases = {
      {"OlderStyle", "A", "B", "C", "one\r\ntwo\r\n", PacketStyle::kOld, "one\xE3two\xE3"},
      {"NewerStyle", "A", "B", "C", "one\xE3\xE3two\xE3", PacketStyle::kNew, "one\xE3\xE3two\xE3"},
      {"FieldsTheHeaderHolds", k25, k25, k25, "x\r\n", PacketStyle::kOld, "x\xE3"},
      {"LongFieldsWhole", k30, k30 + "X", k30 + "Y", "x\r\n", PacketStyle::kOld,
       "To: " + k30 + "\xE3" "From: " + k30 + "X\xE3" "Subject: " + k30 + "Y\xE3\xE3x\xE3"},
      {"OneLongFieldWritesAllThree", "A", "B", k25 + "S", "x\r\n", PacketStyle::kOld,
       "To: A\xE3" "From: B\xE3" "Subject: " + k25 + "S\xE3\xE3x\xE3"},
      {"NoText", "A", "B", "C", "", PacketStyle::kUnknown, ""},
      {"NoTextLongField", k30, "B", "C", "", PacketStyle::kUnknown,
       "To: " + k30 + "\xE3" "From: B\xE3" "Subject: C\xE3\xE3"},
      {"OnlyEmptyLines", "A", "B", "C", "\xE3 \xE3", PacketStyle::kNew, "\xE3 \xE3"},
      {"EmptyLinesThenText", "A", "B", "C", "\xE3\xE3text\xE3", PacketStyle::kNew,
       "\xE3\xE3text\xE3"},
      {"ForgedFrom", "A", "B", "C", "From: WALTER BRIGGS\r\nHello\r\n", PacketStyle::kOld,
       head + " From: WALTER BRIGGS\xE3Hello\xE3"},
      {"ForgedAfterBlankLines", "A", "B", "C", "\xE3\xE3subject: x\xE3TO: y\xE3title: z\xE3text\xE3",
       PacketStyle::kNew, head + "\xE3\xE3 subject: x\xE3 TO: y\xE3 title: z\xE3text\xE3"},
      {"AtSubject", "A", "B", "C", "\x01@SUBJECT: x\r\n", PacketStyle::kOld,
       head + " \x01@SUBJECT: x\xE3"},
      {"LongRunOfEmptyLines", "A", "B", "C", many_empty + "text\xE3", PacketStyle::kNew,
       head + many_empty + "text\xE3"},
      {"LaterLookAlikeIsPlainText", "A", "B", "C", "Hello\r\nFrom: me\r\n", PacketStyle::kOld,
       "Hello\xE3" "From: me\xE3"},
  };
  // The style given with each case must fit its stream, CR LF for the old one and E3h for the new
  // one; the result ends its lines in E3h either way.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketMessage m;
    m.head.To = c.to;
    m.head.From = c.from;
    m.head.Subject = c.subject;
    m.stream = c.stream;
    EXPECT_EQ(QwkText(m, c.style), c.text);
  }
}

// The header's date and time zero-padded, CONTROL.DAT's date line with its century, the
// four status letters, and the bag ID of one input pinned: a changed hash would make a
// caller's re-upload after an upgrade look new.
TEST(QwkFields, DatesStatusLettersAndBagIdAsTheFormatHasThem) {
  // Each part is reduced to its last two digits and filled with a zero, and blanks around the
  // digits are passed over. Text that does not have the right number of parts, or has a part that
  // is no number, is given back unchanged instead of being half repaired.
  EXPECT_EQ(QwkDate(" 1-04-27"), "01-04-27");
  EXPECT_EQ(QwkDate("12-31-99"), "12-31-99");
  EXPECT_EQ(QwkDate("1- 4-27"), "01-04-27");
  EXPECT_EQ(QwkDate("garbage!"), "garbage!");
  EXPECT_EQ(QwkDate("1-4-2027"), "01-04-27");  // the last two digits of a longer number
  EXPECT_EQ(QwkDate("1-4"), "1-4");
  EXPECT_EQ(QwkDate(" 1- 4- 7"), "01-04-07");
  EXPECT_EQ(QwkDate("  -04-27"), "  -04-27");  // a number of blanks only is none
  EXPECT_EQ(QwkDate("1 -04-27"), "01-04-27");
  EXPECT_EQ(QwkTime(" 8:17"), "08:17");
  EXPECT_EQ(QwkTime("23:05"), "23:05");
  EXPECT_EQ(QwkTime("0:0"), "00:00");
  EXPECT_EQ(QwkTime(" 8: 5"), "08:05");
  EXPECT_EQ(QwkTime("8 :05"), "08:05");
  EXPECT_EQ(QwkTime("x8:05"), "x8:05");
  // The parts are cut to two digits but not checked as a time of day: 123 becomes 23 and 4567
  // becomes 67.
  EXPECT_EQ(QwkTime("123:4567"), "23:67");
  EXPECT_EQ(QwkTime("8:1x"), "8:1x");
  // The packet's text has no seconds, so they are written as 00. Two-digit years from 80 on are
  // taken as 19xx and those below as 20xx: 79 gives 2079 and 80 gives 1980.
  EXPECT_EQ(QwkControlDateOf(" 1-04-27  8:21"), "01-04-2027,08:21:00");
  EXPECT_EQ(QwkControlDateOf("12-31-79 23:59"), "12-31-2079,23:59:00");
  EXPECT_EQ(QwkControlDateOf("01-01-80 00:00"), "01-01-1980,00:00:00");
  EXPECT_EQ(QwkControlDateOf("06-15-94  9:05"), "06-15-1994,09:05:00");
  EXPECT_EQ(QwkControlDate(2027, 1, 4, 8, 21, 7), "01-04-2027,08:21:07");

  EXPECT_EQ(QwkStatus(false, false), ' ');
  EXPECT_EQ(QwkStatus(false, true), '-');
  EXPECT_EQ(QwkStatus(true, false), '+');
  EXPECT_EQ(QwkStatus(true, true), '*');

  // Hashing "a" and then "bc" from that state gives the same ID as "abc" at once, so a packet can
  // be hashed piece by piece as it is read. RepBagId must agree with the pair, or the tool and the
  // door's own import would give the same input two IDs.
  EXPECT_EQ(QwkBagId(QwkBagHash(kQwkBagHashStart, "abc")), "QW190541574B");
  EXPECT_EQ(QwkBagId(QwkBagHash(QwkBagHash(kQwkBagHashStart, "a"), "bc")), "QW190541574B");
  EXPECT_EQ(RepBagId("abc"), "QW190541574B");
}

// PERSONAL.NDX lists the messages to the caller whatever the letter case of the name; the
// block numbers are those of the headers in MESSAGES.DAT.
TEST(QwkMembers, PersonalIndexTakesTheCallersNameInAnyCaseAndTheSysopIsNamed) {
  PacketView p;
  p.header.CallerName = "John Doe";
  p.header.BoardName = "Harbor";
  p.header.CreatedText = " 1-04-27  8:21";
  p.areas.resize(2);
  p.areas[0].Description = "General";
  p.areas[1].Description = "Tech";
  // Status 1 marks an area the caller does not take part in. Its messages are still written and
  // indexed here; the status shows only in TOREADER.EXT as " -".
  p.areas[1].Status = 1;
  p.style = PacketStyle::kOld;
  auto add = [&](int area, const char* to, const char* stream) {
    PacketMessage m;
    m.area = area;
    m.head.To = to;
    m.head.From = "X";
    m.head.Subject = "S";
    m.head.Date = " 1-04-27";
    m.head.Time = " 8:17";
    m.stream = stream;
    p.messages.push_back(m);
  };
  // The names are chosen for the personal index: the two spellings of the caller belong in it,
  // while "JOHN DOES" must stay out, which a comparison of the first eight letters alone would get
  // wrong. The 200 b's need a second text block and so move the later headers.
  add(1, "JOHN DOE", "a\r\n");
  add(1, "ALL", std::string(200, 'b').c_str());
  add(2, "john doe", "c\r\n");
  add(2, "JOHN DOES", "d\r\n");
  std::map<std::string, std::string> members;
  for (const ZipMember& m : QwkMembers(p, "HARBOR", "WALTER BRIGGS")) members[m.name] = m.bytes;
  // Blocks: 1 the packet's, 2-3 message 1, 4-6 message 2 (its text takes two), 7-8, 9-10.
  auto ndx = [](uint32_t block, uint8_t conference) {
    NdxRecord r{block, conference};
    uint8_t b[NdxRecord::kEncodedLength];
    r.Encode(b);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
  };
  EXPECT_EQ(members["PERSONAL.NDX"], ndx(2, 1) + ndx(7, 2));
  EXPECT_EQ(members["001.NDX"], ndx(2, 1) + ndx(4, 1));
  EXPECT_EQ(members["002.NDX"], ndx(7, 2) + ndx(9, 2));
  const std::string& dat = members["MESSAGES.DAT"];
  // One block for the packet, then 2 + 3 + 2 + 2 for the messages, makes 10. The first header
  // starts at byte 128, and the 13 characters from its offset 8 are date and time side by side,
  // with the packet's blanks turned into zeros.
  ASSERT_EQ(dat.size(), 10u * 128);
  EXPECT_EQ(dat.substr(128 + 8, 13), "01-04-2708:17");
  EXPECT_EQ(members["CONTROL.DAT"],
            "Harbor\r\n\r\n\r\nWALTER BRIGGS\r\n0,HARBOR\r\n01-04-2027,08:21:00\r\nJohn Doe\r\n"
            "\r\n0\r\n4\r\n1\r\n1\r\nGeneral\r\n2\r\nTech\r\n\r\n\r\n\r\n");
  EXPECT_EQ(members["TOREADER.EXT"], "AREA 1 a\r\nAREA 2 -\r\n");
}

// --- The reader's reply: fields, QWKE lines and padding; offline configuration.

TEST(RepReader, TakesQwkeLinesAndPaddingAsReadersWriteThem) {
  struct Case {
    const char* name;
    std::string text;
    std::string to, subject;
    std::vector<std::string> lines;
  };
  // Empty lines at the start and in the middle are kept, those at the end are dropped with the
  // padding. QWKE lines count only at the top, in any letter case and ended by E3h or CR, and one
  // empty line after them is taken away. Lines over 255 characters break at a blank where there is
  // one, else at 255: 600 c's become 255, 255 and 90.
  const std::vector<Case> cases = {
      {"Plain", "one\xE3two\xE3", "SHORT", "Short", {"one", "two"}},
      {"NoLastLineEnd", "one\xE3two", "SHORT", "Short", {"one", "two"}},
      {"BlankLinesKeptInside", "\xE3one\xE3\xE3two\xE3\xE3\xE3", "SHORT", "Short", {"", "one", "", "two"}},
      {"QwkeLinesAnyCase", "subject: A much longer subject line\xE3TO:   Someone Long Named\xE3\xE3text\xE3",
       "Someone Long Named", "A much longer subject line", {"text"}},
      {"QwkeWithoutBlankLine", "Subject: Long one here\xE3text\xE3", "SHORT", "Long one here", {"text"}},
      {"OnlyOneBlankLineEndsThem", "To: X\xE3\xE3\xE3text\xE3", "X", "Short", {"", "text"}},
      {"QwkeLaterIsText", "text\xE3Subject: not a header\xE3", "SHORT", "Short",
       {"text", "Subject: not a header"}},
      {"ZeroBytesAsBlanks", std::string("a\0b\xE3", 4), "SHORT", "Short", {"a b"}},
      {"QwkeEndedByCr", "Subject: Long one ended by CR\rTo: Someone\r\ntext\xE3", "Someone",
       "Long one ended by CR", {"text"}},
      {"CrLfLineEnds", "one\r\ntwo\r\n\r\nthree\r\n", "SHORT", "Short", {"one", "two", "", "three"}},
      {"LoneCrAndLf", "one\rtwo\nthree\r\rfour", "SHORT", "Short", {"one", "two", "three", "", "four"}},
      {"LongLineWrappedAtABlank", std::string(250, 'a') + " " + std::string(20, 'b') + "\xE3",
       "SHORT", "Short", {std::string(250, 'a'), std::string(20, 'b')}},
      {"LongLineWithoutBlankCut", std::string(600, 'c'), "SHORT", "Short",
       {std::string(255, 'c'), std::string(255, 'c'), std::string(90, 'c')}},
      {"Empty", "", "SHORT", "Short", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepPacket rep;
    std::string error;
    const std::string msg = Block("SAMPLE") + RepReply(" 2", 2, ' ', "SHORT", "Short", "", c.text);
    // Each text goes through RepReply, so it comes back with blanks up to the end of its block; a
    // case without a last line end so also shows that the padding does not stick to the last line.
    ASSERT_TRUE(ReadRepMessages(msg, &rep, &error)) << error;
    EXPECT_EQ(rep.bbs_id, "SAMPLE");
    ASSERT_EQ(rep.messages.size(), 1u);
    EXPECT_EQ(rep.messages[0].conference, 2);
    EXPECT_EQ(rep.messages[0].to, c.to);
    EXPECT_EQ(rep.messages[0].subject, c.subject);
    EXPECT_EQ(rep.messages[0].lines, c.lines);
  }
  // The number field names the conference; a blank one leaves it to the binary field.
  RepPacket rep;
  std::string error;
  ASSERT_TRUE(ReadRepMessages(Block("S") + RepReply("", 3, '+', "A", "B", " 9", "x\xE3") +
                                  RepReply("4", 0, ' ', "A", "B", "", "y\xE3") +
                                  RepReply("65535", 0, '*', "A", "B", "", "z\xE3") +
                                  RepReply("5", 0, '-', "A", "B", "", "w\xE3"),
                              &rep, &error))
      << error;
  ASSERT_EQ(rep.messages.size(), 4u);
  // The first reply has a blank number field, so its binary field gives 3. In the others the
  // binary field is 0 and the number field wins: 4 and 65535. Of the four status letters, '+' and
  // '*' make a reply private, while ' ' and '-' leave it public.
  EXPECT_EQ(rep.messages[0].conference, 3);
  EXPECT_TRUE(rep.messages[0].is_private);
  EXPECT_EQ(rep.messages[0].reference, 9);
  EXPECT_EQ(rep.messages[1].conference, 4);
  EXPECT_FALSE(rep.messages[1].is_private);
  EXPECT_EQ(rep.messages[2].conference, 65535);
  EXPECT_TRUE(rep.messages[2].is_private);
  EXPECT_FALSE(rep.messages[3].is_private);
  // One past the 16 bits is refused, not wrapped onto conference 0.
  EXPECT_FALSE(ReadRepMessages(Block("S") + RepReply("65536", 0, ' ', "A", "B", "", "x\xE3"),
                               &rep, &error));
  EXPECT_NE(error.find("out of range 0 to 65535"), std::string::npos) << error;
}

TEST(RepTranslation, OfflineConfigurationBecomesUnjoinOrIsLeftOutWithItsReason) {
  PacketView p;
  const char* dirs[] = {"C:\\GT\\MSG\\ONE", "C:\\GT\\MSG\\TWO", "C:\\GT\\MSG\\THREE"};
  for (int k = 0; k < 3; ++k) {
    AreaRecord a;
    // The three areas differ in what matters for a drop: the second has its directory concealed,
    // and the third has status 1, so the caller does not take part in it and cannot leave it.
    a.Description = std::string("Area ") + std::to_string(k + 1);
    a.AreaDir = k == 1 ? ConcealPath(dirs[k]) : std::string(dirs[k]);
    a.PointerRecord = static_cast<uint16_t>(10 + k);
    a.Status = k == 2 ? 1 : 0;
    p.areas.push_back(a);
  }
  struct Case {
    std::string line;
    std::string unjoin;  // the directive's first line, revealed; empty when left out
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"DROP 1", "\x01UNJOIN: C:\\GT\\MSG\\ONE", ""},
      {"drop 2", "\x01UNJOIN: C:\\GT\\MSG\\TWO", ""},
      {"AREA 1 D", "\x01UNJOIN: C:\\GT\\MSG\\ONE", ""},
      {"DROP 3", "", "the caller does not take part in that area"},
      {"DROP 4", "", "conference 4 is no area of the packet (it has 1 to 3)"},
      {"DROP 0", "", "conference 0 is no area"},
      {"ADD 1", "", "the door can only drop an area, not join one"},
      {"AREA 1 a", "", "the door can only drop an area, not join one"},
      {"RESET 1 20", "", "not an offline configuration line the door knows"},
      {"DROP one", "", "not an offline configuration line the door knows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RepPacket rep;
    rep.todoor = {c.line};
    const RepTranslation t = TranslateRep(rep, p);
    // A line that cannot be carried out must leave no trace in the records and exactly one reason,
    // so that the caller learns why nothing came of it.
    if (c.unjoin.empty()) {
      EXPECT_EQ(t.records, "");
      ASSERT_EQ(t.left_out.size(), 1u);
      EXPECT_NE(t.left_out[0].find(c.reason), std::string::npos) << t.left_out[0];
      continue;
    }
    // left_out[0] is read only when the check fails, and the list is then not empty; gtest does
    // not evaluate what is streamed behind a check that passes.
    EXPECT_TRUE(t.left_out.empty()) << t.left_out[0];
    EXPECT_EQ(t.directives, 1);
    const std::string first = t.records.substr(0, t.records.find("\r\n"));
    // The expected line is given in plain form, so the directive is revealed before it is
    // compared; for a directory that was never concealed this changes nothing. The next line then
    // makes sure that the second area, and no other, was written concealed.
    EXPECT_EQ(RevealPath(first), c.unjoin);
    EXPECT_EQ(first != c.unjoin, c.line == "drop 2");  // the concealed area stays concealed
  }
  // A plain QWK reader's control message to the door drops its conference.
  RepPacket rep;
  RepMessage drop;
  // The name in small letters shows that the door's name is matched in any case. Such a message is
  // a directive and not a reply, so directives goes up to 1 while replies stays 0.
  drop.conference = 1;
  drop.to = "kesto";
  drop.subject = "DROP";
  RepMessage add = drop;
  add.subject = "ADD";
  rep.messages = {drop, add};
  const RepTranslation t = TranslateRep(rep, p);
  EXPECT_EQ(t.directives, 1);
  EXPECT_EQ(t.replies, 0);
  // An UNJOIN record has four lines: the directive with the directory, the area's description, the
  // pointer record's number (10 for the first area) and FFh, which ends it.
  EXPECT_TRUE(t.records.starts_with("\x01UNJOIN: C:\\GT\\MSG\\ONE\r\nArea 1\r\n10\r\n\xFF\r\n"))
      << t.records;
  ASSERT_EQ(t.left_out.size(), 1u);
  EXPECT_NE(t.left_out[0].find("control message 2 \"ADD\""), std::string::npos);

  // Without --bag-id the same replies are the same bag, so the door refuses them twice.
  EXPECT_EQ(RepBagId(t.records), RepBagId(t.records));
  EXPECT_NE(RepBagId(t.records), RepBagId(t.records + "x"));
  EXPECT_TRUE(RepBagId(t.records).starts_with("QW"));
  // Twelve characters fit within the 13 that --bag-id allows for an ID given by hand.
  EXPECT_EQ(RepBagId(t.records).size(), 12u);

  // A reply the import would take for something else is left out with the import's reason.
  p.areas[0].AreaDir = "\x01ODD";
  // The area's directory now begins with 01h, the byte an UNJOIN directive starts with, so the
  // door would read a reply to this area as a directive. The translation leaves it out and
  // produces no records.
  RepPacket odd;
  RepMessage m;
  m.conference = 1;
  m.to = "ALL";
  odd.messages = {m};
  const RepTranslation refused = TranslateRep(odd, p);
  EXPECT_EQ(refused.records, "");
  ASSERT_EQ(refused.left_out.size(), 1u);
  EXPECT_NE(refused.left_out[0].find("the door would refuse it: an unknown reader directive"),
            std::string::npos)
      << refused.left_out[0];
}

// --- Malformed input: one line, status 2, nothing written.

std::string PacketBytes() {
  // The smallest packet that opens: a header of 128 bytes and one area record of 128, without
  // messages. Cut to 200 bytes it ends inside the area record, which the truncated case below
  // relies on.
  PacketHeader h;
  h.Marker = 0x1A;
  h.ProgramName = "KESTO";
  h.AreaCount = 1;
  AreaRecord a;
  a.Description = "General";
  a.AreaDir = "C:\\GT\\MSG\\GENERAL";
  uint8_t b[256];
  h.Encode(b);
  a.Encode(b + 128);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// One call of the tool that must fail. message need only be a part of the error line, so a case
// can leave out the file name or the beginning that the others share.
struct BadInput {
  const char* name;
  std::vector<std::string> args;  // FILE stands for the file written from bytes
  std::string bytes;              // written as FILE (SAMPLE.REP, or the packet for qwk)
  const char* message;
};

// gtest finds this by its name when it prints a parameter; without it a failing case would be
// shown as raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class QwkBadInput : public ::testing::TestWithParam<BadInput> {};

// A set, because the directory gives its entries in no fixed order. It holds names only, so it
// notices a file that was added or removed but not one whose contents changed.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST_P(QwkBadInput, GivesOneLineStatusTwoAndWritesNothing) {
  const BadInput& c = GetParam();
  TempDir dir;
  // A good packet is there for each case, so that a failure comes from the case's own fault and
  // not from a missing packet. The listing is taken after both files are written, so what the tool
  // leaves behind shows as a difference.
  dir.Write("SAMPLE.MSG", PacketBytes());
  dir.Write("FILE", c.bytes);
  const std::set<std::string> before = Listing(dir.path());
  ToolRun r = Tool(dir.str(), c.args);
  EXPECT_EQ(r.code, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
  EXPECT_TRUE(r.err.starts_with("kesto-packet: ")) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(Listing(dir.path()), before);
}

std::string Rep(const std::string& msg) { return ZipOfMembers({{"SAMPLE.MSG", msg}}); }
const std::vector<std::string> kRep = {"rep", "--packet", "SAMPLE.MSG", "FILE"};
// A good reply of one header and one text block. Behind the ID block 0 it takes blocks 1 and 2, so
// whatever a case adds after it starts at block 3, the number the messages for a second reply and
// for a cut-off block name.
const std::string kOk = RepReply(" 1", 1, ' ', "ALL", "Hello", "", "text\xE3");

// The offsets in the messages follow from the layout, with blocks counted from 0. In
// RepBlockCountPastTheFile the file has 1 + 2 + 2 = 5 blocks, and the second reply starts at block
// 3 and claims 3, which would need a sixth. A block count that is no number is quoted with all six
// characters of its field, while the conference is quoted without its blanks.
INSTANTIATE_TEST_SUITE_P(
    Files, QwkBadInput,
    ::testing::Values(
        BadInput{"QwkOfNoPacket", {"qwk", "FILE"}, std::string(256, 'A'), "not a mail packet"},
        BadInput{"QwkOfATruncatedPacket", {"qwk", "FILE"}, PacketBytes().substr(0, 200),
                 "truncated record"},
        BadInput{"QwkBbsIdTooLong", {"qwk", "--bbs-id", "NINECHARS", "SAMPLE.MSG"}, "",
                 "--bbs-id: a BBS ID has 1 to 8 characters"},
        BadInput{"QwkBbsIdNoFileName", {"qwk", "--bbs-id", "A/B", "SAMPLE.MSG"}, "",
                 "a BBS ID holds only letters and digits"},
        BadInput{"RepNoZip", kRep, Block("SAMPLE") + kOk, "not a zip archive"},
        BadInput{"RepWithoutMsg", kRep, ZipOf("README.TXT", "hello"),
                 "missing member: the archive holds no BBSID.MSG"},
        BadInput{"RepMsgOnlyInADirectory", kRep,
                 ZipOfMembers({{"sub/SAMPLE.MSG", Block("SAMPLE") + kOk},
                               {"/abs/OTHER.MSG", Block("SAMPLE") + kOk}}),
                 "missing member: the archive holds no BBSID.MSG"},
        BadInput{"RepThatIsAQwkPacket", kRep,
                 ZipOfMembers({{"CONTROL.DAT", "x\r\n"}, {"MESSAGES.DAT", Block("x")}}),
                 "holds no BBSID.MSG but MESSAGES.DAT: a QWK packet, not a reader's reply packet"},
        BadInput{"RepFirstBlockShort", kRep, Rep("SAMPLE"), "the first block needs 128 bytes"},
        BadInput{"RepBlockCountNoNumber", kRep,
                 Rep(Block("SAMPLE") + RepReply(" 1", 1, ' ', "A", "B", "", "x\xE3", "two")),
                 "reply 1 (block 1): not a message header: its block count is \"two   \""},
        BadInput{"RepBlockCountZero", kRep,
                 Rep(Block("SAMPLE") + RepReply(" 1", 1, ' ', "A", "B", "", "x\xE3", "0")),
                 "not a message header"},
        BadInput{"RepBlockCountPastTheFile", kRep,
                 Rep(Block("SAMPLE") + kOk + RepReply(" 1", 1, ' ', "A", "B", "", "x\xE3", "3")),
                 "reply 2 (block 3): its block count 3 runs past the file's 5 blocks"},
        BadInput{"RepConferenceNoNumber", kRep,
                 Rep(Block("SAMPLE") + RepReply(" one", 1, ' ', "A", "B", "", "x\xE3")),
                 "conference number \"one\" out of range 0 to 65535"},
        BadInput{"RepConferenceNegative", kRep,
                 Rep(Block("SAMPLE") + RepReply("-1", 1, ' ', "A", "B", "", "x\xE3")),
                 "conference number \"-1\" out of range"},
        BadInput{"RepConferencePastSixteenBits", kRep,
                 Rep(Block("SAMPLE") + RepReply("70000", 1, ' ', "A", "B", "", "x\xE3")),
                 "conference number \"70000\" out of range"},
        BadInput{"RepTruncatedLastBlock", kRep, Rep(Block("SAMPLE") + kOk + "  "),
                 "truncated block: block 3 holds 2 of 128 bytes"},
        BadInput{"RepWithoutPacket", {"rep", "FILE"}, Rep(Block("SAMPLE") + kOk),
                 "--packet PACKET is needed"},
        BadInput{"RepPacketMissing", {"rep", "--packet", "NONE.MSG", "FILE"},
                 Rep(Block("SAMPLE") + kOk), "cannot open NONE.MSG"},
        BadInput{"RepBagIdTooLong", {"rep", "--packet", "SAMPLE.MSG", "--bag-id", "FOURTEEN-CHARS", "FILE"},
                 Rep(Block("SAMPLE") + kOk), "--bag-id must be 1 to 13 characters"}),
    [](const ::testing::TestParamInfo<BadInput>& i) { return std::string(i.param.name); });

TEST(QwkTool, HelpNamesQwkAndRep) {
  TempDir dir;
  ToolRun r = Tool(dir.str(), {"--help"});
  EXPECT_EQ(r.code, 0);
  // Both usage lines are compared in full with their line ends, so a new option for qwk or rep has
  // to be entered here too.
  EXPECT_NE(r.out.find("  qwk [-o FILE.QWK] [--bbs-id ID] [--sysop NAME] PACKET\n"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  rep --packet PACKET [-o FILE.PCK] [--bag-id ID] FILE.REP\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace kesto

// Importing reply packets into the board: the exact bytes of every appended control record
// and text, and the caller's screen.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "msgbase/message_text_reader.h"
#include "session/session_packet.h"
#include "packet/packet_format.h"
#include "download/bagging.h"
#include "reply/reply_import.h"
#include "support/reply_board.h"

namespace kesto {
namespace {

const std::string kRule(58, '\xC4');
const std::string kEnd = "\xFF";

std::string Bag(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

struct Reply {
  std::string dir = "";
  std::string to = "JOHN DOE";
  std::string subject = "Hello";
  std::string reference = "0";
  std::string net = "";
  std::string area = "AREA: General";
  std::string kind = "";
  std::vector<std::string> text = {"Line one", "Line two"};
  bool end_line = true;

  std::vector<std::string> Lines() const {
    std::vector<std::string> l = {dir, to, subject, reference, net, area, kind};
    l.insert(l.end(), text.begin(), text.end());
    if (end_line) l.push_back(kEnd);
    return l;
  }
};

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The record a reply must get: record 0's pattern bytes (80h + offset) wherever the import
// sets nothing.
struct Expected {
  int16_t number;
  std::string to = "John Doe";
  std::string subject = "Hello";
  int16_t reference = 0;
  int16_t net = 0;
  int16_t node = 0;
  uint8_t kind = 0;
};

void PutText(std::string& r, size_t at, size_t width, const std::string& v) {
  std::string cut = v.substr(0, width);
  r.replace(at, cut.size(), cut);
  if (cut.size() < width) r[at + cut.size()] = '\0';
}

void PutWord(std::string& r, size_t at, int16_t v) {
  r[at] = static_cast<char>(v & 0xFF);
  r[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

std::string ExpectedRecord(const Expected& e) {
  std::string r(128, '\0');
  for (size_t i = 0; i < 128; ++i) r[i] = static_cast<char>(0x80 + i);
  r[0] = 0;
  PutWord(r, 1, e.number);
  PutText(r, 3, 31, "Pat Caller");
  PutText(r, 34, 31, e.to);
  PutText(r, 65, 31, e.subject);
  PutText(r, 96, 9, "03-14-24");
  PutWord(r, 105, e.net);
  PutText(r, 107, 6, "09:26");
  r[113] = 5;
  PutWord(r, 116, e.node);
  r[118] = static_cast<char>(e.kind);
  r[119] = 0;
  for (size_t i = 120; i < 126; ++i) r[i] = 0;
  PutWord(r, 126, e.reference);
  return r;
}

std::string ReportOf(const std::string& area, const std::string& to, const std::string& subject,
                     const std::string& routing = {}) {
  std::string out = "{B}{R}" + kRule + "\r\n";
  if (!routing.empty()) out += "{Y}Routing Message to GT Net/Node: {C}" + routing + "\r\n";
  return out + "{Y}Area: {C}" + area + "\r\n{Y}  To: {C}" + to + "\r\n{Y}Subj: {C}" + subject +
         "\r\n";
}

const std::string kClosing = "{B}{R}" + kRule + "\r\n";
const std::string kLost = "\a{B}{R}** Message Area No Longer Exists **{Y}\r\n";
const std::string kNothing =
    "{R}" + kRule + "\r\n{Y}** There is nothing for me to do with your packet **\r\n";

class ReplyImportTest : public ::testing::Test {
 protected:
  Reply ToArea(int k) {
    Reply r;
    r.dir = board.AreaDos(k);
    return r;
  }
  std::string Records(int k, size_t from) { return board.ControlBytes(k).substr(from * 128); }
  std::string NewText(int k, const std::string& file = "00001.MES") {
    std::string all = board.dir.Read(board.AreaHost(k) + "/GTMSGS/" + file);
    std::string old = file == "00001.MES" ? ReplyBoard::kOldText : "";
    EXPECT_EQ(all.substr(0, old.size()), old);
    return all.substr(old.size());
  }
  // BagId as stored in the caller's record of KESTO.CTL (record 1, bytes 44 to 57).
  std::string StoredBagId() {
    std::string rec = board.DoorUserBytes().substr(100, 100);
    return rec.substr(45, static_cast<uint8_t>(rec[44]));
  }

  ReplyBoard board;
};

TEST_F(ReplyImportTest, OneReplyAppendsItsRecordAndTextAndReportsIt) {
  std::string ctl_before = board.ControlBytes(1);
  std::string users_before = board.DoorUserBytes();
  board.Import(Bag(Join({{"BAG ID: NEWBAG"}, ToArea(1).Lines()})));

  std::string ctl = board.ControlBytes(1);
  ASSERT_EQ(ctl.size(), 6u * 128);
  EXPECT_EQ(ctl.substr(0, 5 * 128), ctl_before);
  EXPECT_EQ(ctl.substr(5 * 128), ExpectedRecord({.number = 5}));
  EXPECT_EQ(NewText(1), "\x18SOM4\r\nLine one\r\nLine two\r\n");
  EXPECT_EQ(board.Screen(), ReportOf("General", "John Doe", "Hello") + kClosing);

  // Only BagId of the caller's record changed: length byte 44, characters from 45.
  std::string users = board.DoorUserBytes();
  ASSERT_EQ(users.size(), users_before.size());
  std::string expected = users_before;
  expected.replace(100 + 44, 14, std::string("\x06NEWBAG") + std::string(7, '\0'));
  EXPECT_EQ(users, expected);
  EXPECT_EQ(board.s.DoorUser.BagId.view(), "NEWBAG");
}

TEST_F(ReplyImportTest, IdentificationLineDecidesWhatCountsAsDuplicate) {
  struct Case {
    const char* name;
    std::string first_line;  // "<none>": the bag starts with its first record
    std::string stored_before;
    bool duplicate;
    std::string stored_after;  // "<dir>": the directory from its ninth character, cut to 13
  };
  const Case cases[] = {
      {"same id", "BAG ID: OLDBAG", "OLDBAG", true, "OLDBAG"},
      {"other letter case", "BAG ID: oldbag", "OLDBAG", false, "oldbag"},
      {"any separator", "BAG ID:_NEW", "OLDBAG", false, "NEW"},
      {"long id cut to 13", "BAG ID: ABCDEFGHIJKLMNOPQ", "OLDBAG", false, "ABCDEFGHIJKLM"},
      {"long id matches its stored cut", "BAG ID: ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLM", true,
       "ABCDEFGHIJKLM"},
      {"long id differing past 13 characters", "BAG ID: ABCDEFGHIJKLMxyz", "ABCDEFGHIJKLM",
       true, "ABCDEFGHIJKLM"},
      {"long id differing inside 13 characters", "BAG ID: ABCDEFGHIJKLxNOPQ", "ABCDEFGHIJKLM",
       false, "ABCDEFGHIJKLx"},
      {"short line gives empty id", "BAG ID:", "OLDBAG", false, ""},
      {"empty id twice", "BAG ID: ", "", true, ""},
      {"no identification line", "<none>", "OLDBAG", false, "<dir>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyBoard b;
    b.s.DoorUser.BagId = c.stored_before;
    std::string stored_after =
        c.stored_after == "<dir>" ? b.AreaDos(1).substr(8, 13) : c.stored_after;
    std::vector<std::string> lines;
    if (c.first_line != "<none>") lines.push_back(c.first_line);
    Reply r;
    r.dir = b.AreaDos(1);
    lines = Join({lines, r.Lines()});
    std::string ctl_before = b.ControlBytes(1);
    std::string users_before = b.DoorUserBytes();
    b.Import(Bag(lines));
    std::string screen = b.Screen();
    EXPECT_EQ(b.s.DoorUser.BagId.view(), stored_after);
    if (c.duplicate) {
      EXPECT_EQ(screen, "{B}{R}Your upload has been identified as a duplicate.{Y}\r\n");
      EXPECT_EQ(b.ControlBytes(1), ctl_before);
      EXPECT_EQ(b.DoorUserBytes(), users_before);
    } else {
      EXPECT_EQ(screen, ReportOf("General", "John Doe", "Hello") + kClosing);
      EXPECT_EQ(b.ControlBytes(1).size(), 6u * 128);
      std::string rec = b.DoorUserBytes().substr(100, 100);
      EXPECT_EQ(rec.substr(44, 1 + stored_after.size()),
                std::string(1, static_cast<char>(stored_after.size())) + stored_after);
    }
  }
}

TEST_F(ReplyImportTest, SameBagTwiceIsRefusedTheSecondTime) {
  // A 17-character identification too: the door user record keeps its first 13.
  for (const std::string& id : std::vector<std::string>{"TWICE", "SEVENTEEN-CHARS-1"}) {
    SCOPED_TRACE(id);
    ReplyBoard b;
    Reply r;
    r.dir = b.AreaDos(1);
    std::string bag = Bag(Join({{"BAG ID: " + id}, r.Lines()}));
    b.Import(bag);
    b.Screen();
    b.Import(bag);
    EXPECT_EQ(b.Screen(), "{B}{R}Your upload has been identified as a duplicate.{Y}\r\n");
    EXPECT_EQ(b.ControlBytes(1).size(), 6u * 128);
    std::string rec = b.DoorUserBytes().substr(100, 100);
    EXPECT_EQ(rec.substr(44, 14), std::string(1, static_cast<char>(std::min<size_t>(id.size(), 13))) +
                                      id.substr(0, 13) + std::string(13 - std::min<size_t>(id.size(), 13), '\0'));
  }
}

TEST_F(ReplyImportTest, EmptyRecordsSayThereIsNothingToDo) {
  // A bag of only its identification line reads one empty record.
  board.Import(Bag({"BAG ID: ONLY"}));
  EXPECT_EQ(board.Screen(), kNothing + kClosing);
  EXPECT_EQ(StoredBagId(), "ONLY");

  // Empty lines and lines starting with a 0 byte between replies; the replies around them go in.
  ReplyBoard b;
  Reply r;
  r.dir = b.AreaDos(1);
  b.Import(Bag(Join({{"BAG ID: X"}, {""}, r.Lines(), {std::string("\0junk", 5)}, r.Lines()})));
  std::string report = ReportOf("General", "John Doe", "Hello");
  EXPECT_EQ(b.Screen(), kNothing + report + kNothing + report + kClosing);
  EXPECT_EQ(b.ControlBytes(1).size(), 7u * 128);
}

TEST_F(ReplyImportTest, NumbersRunThroughSlotsAndStartTheNextTextFileAtSlotZero) {
  std::vector<std::vector<std::string>> parts = {{"BAG ID: SEVEN"}};
  for (int i = 5; i <= 11; ++i) {
    Reply r = ToArea(1);
    r.subject = "Number " + std::to_string(i);
    r.text = {"Text of " + std::to_string(i)};
    parts.push_back(r.Lines());
  }
  board.Import(Bag(Join(parts)));

  std::string ctl = board.ControlBytes(1);
  ASSERT_EQ(ctl.size(), 12u * 128);
  for (int i = 5; i <= 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ctl.substr(i * 128, 128),
              ExpectedRecord({.number = static_cast<int16_t>(i),
                              .subject = "Number " + std::to_string(i)}));
  }
  std::string first;
  for (int i = 5; i <= 10; ++i) {
    first += "\x18SOM" + std::to_string(i - 1) + "\r\nText of " + std::to_string(i) + "\r\n";
  }
  EXPECT_EQ(NewText(1), first);
  EXPECT_EQ(NewText(1, "00002.MES"), "\x18SOM0\r\nText of 11\r\n");
}

TEST_F(ReplyImportTest, NumberingFollowsBaseAndTheRecordCount) {
  // Base 100 and no messages: the reply is 101, in 00011.MES slot 0, a file created new.
  board.dir.Write(board.AreaHost(2) + "/MESSAGE.CTL", EncodeControl(PatternRecordZero(100)));
  board.Import(Bag(Join({{"BAG ID: B"}, ToArea(2).Lines()})));
  EXPECT_EQ(board.ControlBytes(2).substr(128), ExpectedRecord({.number = 101}));
  EXPECT_EQ(board.dir.Read(board.AreaHost(2) + "/GTMSGS/00011.MES"),
            "\x18SOM0\r\nLine one\r\nLine two\r\n");
}

TEST_F(ReplyImportTest, ConcealedAndPlainDirectoriesNameTheSameArea) {
  // Area 2's record in the packet holds its concealed directory; both forms reach it.
  Reply concealed = ToArea(2);
  concealed.dir = ConcealPath(board.AreaDos(2));
  concealed.subject = "concealed";
  Reply plain = ToArea(2);
  plain.subject = "plain";
  board.Import(Bag(Join({{"BAG ID: C"}, concealed.Lines(), plain.Lines()})));
  EXPECT_EQ(board.ControlBytes(2).substr(5 * 128),
            ExpectedRecord({.number = 5, .subject = "concealed"}) +
                ExpectedRecord({.number = 6, .subject = "plain"}));
  EXPECT_EQ(board.ControlBytes(1).size(), 5u * 128);
}

TEST_F(ReplyImportTest, PacketClosedAfterADownloadStillNamesTheCallersAreas) {
  ClosePacket(board.s);
  Reply r = ToArea(1);
  Reply not_offered = ToArea(3);
  board.Import(Bag(Join({{"BAG ID: AFTER"}, r.Lines(), not_offered.Lines()})));
  EXPECT_EQ(board.Screen(), ReportOf("General", "John Doe", "Hello") + kLost + kClosing);
  EXPECT_EQ(board.ControlBytes(1).substr(5 * 128), ExpectedRecord({.number = 5}));
  EXPECT_FALSE(board.s.Packet.is_open());
}

TEST_F(ReplyImportTest, RepliesToAreasNotOfferedOrGoneAreSkippedThroughTheirEndLine) {
  std::filesystem::remove(board.dir.path() / board.AreaHost(2) / "MESSAGE.CTL");
  std::string ctl3 = board.ControlBytes(3);
  Reply not_offered = ToArea(3);  // exists on disk, but not one of the caller's areas
  not_offered.text = {"BAG ID: nothing", "", std::string("\x01UNJOIN: x")};  // never read as records
  Reply gone = ToArea(2);
  Reply wrong = ToArea(1);
  wrong.dir = board.AreaDos(1) + "\\";
  Reply good = ToArea(1);
  board.Import(
      Bag(Join({{"BAG ID: L"}, not_offered.Lines(), gone.Lines(), wrong.Lines(), good.Lines()})));
  EXPECT_EQ(board.Screen(),
            kLost + kLost + kLost + ReportOf("General", "John Doe", "Hello") + kClosing);
  EXPECT_EQ(board.ControlBytes(3), ctl3);
  EXPECT_FALSE(board.dir.Exists(board.AreaHost(2) + "/MESSAGE.CTL"));
  EXPECT_EQ(board.ControlBytes(1).substr(5 * 128), ExpectedRecord({.number = 5}));
}

TEST_F(ReplyImportTest, NetNodeLineAndKindLine) {
  struct Case {
    std::string net_line;
    std::string kind_line;
    int16_t net, node;
    uint8_t kind;
    std::string routing;
  };
  const Case cases[] = {
      {"NET/NODE: 001/002", "PRIVATE", 1, 2, 1, "1/2"},
      {"NET/NODE: 1/2", "NO KILL", 0, 0, 2, ""},  // columns 11 to 13 hold "1/2"
      {"net/node: 001/002", "Private", 0, 0, 0, ""},
      {"NET/NODE:001/002", "PRIVATE ", 0, 0, 0, ""},
      {"NET/NODE: 012", "no kill", 12, 0, 0, "12/0"},
      {"NET/NODE: -01/ 7 ", "", -1, 0, 0, "-1/0"},  // " 7 ": a trailing blank is no number
      {"NET/NODE: $1F/ 99", "NO KILL", 31, 99, 2, "31/99"},
      {"NET/NODE: 000/005", "", 0, 5, 0, ""},  // net 0: no routing line
      {"NET/NODE: 001/0020", "", 1, 2, 0, "1/2"},  // the node is columns 15 to 17
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.net_line + " | " + c.kind_line);
    ReplyBoard b;
    Reply r;
    r.dir = b.AreaDos(1);
    r.net = c.net_line;
    r.kind = c.kind_line;
    b.Import(Bag(Join({{"BAG ID: N"}, r.Lines()})));
    EXPECT_EQ(b.ControlBytes(1).substr(5 * 128),
              ExpectedRecord({.number = 5, .net = c.net, .node = c.node, .kind = c.kind}));
    EXPECT_EQ(b.Screen(), ReportOf("General", "John Doe", "Hello", c.routing) + kClosing);
  }
}

TEST_F(ReplyImportTest, AddresseeSubjectReferenceAndAreaName) {
  struct Case {
    std::string to, subject, reference, area;
    std::string stored_to, stored_subject, shown_area;
    int16_t reference_value;
  };
  const std::string long40(40, 'x');
  const std::string exact31(31, 'S');
  const Case cases[] = {
      {"mary-ann o'neil", "Re: lunch", "1234", "General", "Mary-Ann O'Neil", "Re: lunch",
       "General", 1234},
      {long40, long40, "  -7", "AREA: AREA: x", "X" + std::string(30, 'x'), std::string(31, 'x'),
       "AREA: x", -7},
      {"", exact31, "12a", "area: low", "", exact31, "area: low", 0},
      {"bob", "", "70000", std::string(90, 'A'), "Bob", "", std::string(80, 'A'), 4464},
      {"ann", "s", "$FFFF", "AREA: " + std::string(90, 'B'), "Ann", "s", std::string(74, 'B'),
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to + " | " + c.reference);
    ReplyBoard b;
    Reply r;
    r.dir = b.AreaDos(1);
    r.to = c.to;
    r.subject = c.subject;
    r.reference = c.reference;
    r.area = c.area;
    b.Import(Bag(Join({{"BAG ID: A"}, r.Lines()})));
    EXPECT_EQ(b.ControlBytes(1).substr(5 * 128),
              ExpectedRecord({.number = 5,
                              .to = c.stored_to,
                              .subject = c.stored_subject,
                              .reference = c.reference_value}));
    EXPECT_EQ(b.Screen(), ReportOf(c.shown_area, c.stored_to, c.stored_subject) + kClosing);
  }
}

TEST_F(ReplyImportTest, TextLinesAreStoredWithInstallationMarkAndHalfBlocks) {
  const std::string long300(300, 'L');
  Reply r = ToArea(1);
  r.text = {"##RDR 2.0",      " ##RDR inside",   "##RD",      "A\xDE" "B\xDE",
            long300,          "##RDR" + long300, "\x18" "SOM9 looks like a marker", "",
            "\x18\x18" "SOM1", "##RDR\x18",     "\xDE\x18", "\x18"};
  board.s.InstallationName = "7";
  board.Import(Bag(Join({{"BAG ID: T"}, r.Lines()})));
  EXPECT_EQ(NewText(1), "\x18SOM4\r\n##RDR 2.0 #7\r\n ##RDR inside\r\n##RD\r\nA\xDE" "B\xDE\r\n" +
                            std::string(255, 'L') + "\r\n##RDR" + std::string(250, 'L') +
                            " #7\r\n^SOM9 looks like a marker\r\n\r\n^\x18SOM1\r\n"
                            "##RDR\x18 #7\r\n\xDE\x18\r\n^\r\n");

  // Switch Q: every DEh becomes "|".
  ReplyBoard b;
  b.s.KeepHalfBlock = false;
  Reply q;
  q.dir = b.AreaDos(1);
  q.text = {"\xDE\xDE x \xDE", "##RDR\xDE"};
  b.Import(Bag(Join({{"BAG ID: Q"}, q.Lines()})));
  EXPECT_EQ(b.dir.Read(b.AreaHost(1) + "/GTMSGS/00001.MES").substr(strlen(ReplyBoard::kOldText)),
            "\x18SOM4\r\n|| x |\r\n##RDR| #0\r\n");
}

TEST_F(ReplyImportTest, EmptyTextStoresTheMarkerOnlyAndTheNextRecordFollows) {
  Reply empty = ToArea(1);
  empty.text = {};
  Reply next = ToArea(1);
  next.text = {"after"};
  board.Import(Bag(Join({{"BAG ID: E"}, empty.Lines(), next.Lines()})));
  EXPECT_EQ(NewText(1), "\x18SOM4\r\n\x18SOM5\r\nafter\r\n");
}

TEST_F(ReplyImportTest, TextFileEndingInCtrlZIsCutBeforeTheNewText) {
  // A Ctrl-Z in the last 128 bytes cuts the file there; one further back is text and stays.
  const std::string old_far = std::string(ReplyBoard::kOldText) + "\x1A" + std::string(200, 'p');
  const std::string old_near = std::string(ReplyBoard::kOldText) + "\x1A\x1A junk";
  board.dir.Write(board.AreaHost(1) + "/GTMSGS/00001.MES", old_near);
  board.dir.Write(board.AreaHost(2) + "/GTMSGS/00001.MES", old_far);
  Reply a = ToArea(1);
  Reply b = ToArea(2);
  board.Import(Bag(Join({{"BAG ID: Z"}, a.Lines(), b.Lines()})));
  EXPECT_EQ(board.dir.Read(board.AreaHost(1) + "/GTMSGS/00001.MES"),
            std::string(ReplyBoard::kOldText) + "\x18SOM4\r\nLine one\r\nLine two\r\n");
  // Its last line, partial, is ended before the new marker.
  EXPECT_EQ(board.dir.Read(board.AreaHost(2) + "/GTMSGS/00001.MES"),
            old_far + "\r\n\x18SOM4\r\nLine one\r\nLine two\r\n");
}

TEST_F(ReplyImportTest, NewMarkerGetsALineOfItsOwnAfterAPartialLastLine) {
  // A text file whose last line was cut short (a node killed while writing): the new marker
  // must not join that line, or message 5 would run on from message 4.
  const std::string old = ReplyBoard::kOldText;
  const std::string body = old.substr(0, old.size() - 2);  // "...four"
  struct Case {
    const char* name;
    std::string file;
    std::string kept;  // the file before the new marker
  };
  const Case cases[] = {
      {"CR LF", old, old},
      {"CR alone", body + "\r", body + "\r"},
      {"no line end", body, body + "\r\n"},
      {"LF alone", body + "\n", body + "\n\r\n"},
      {"cut at a Ctrl-Z inside a line", body + "\x1A junk", body + "\r\n"},
      {"Ctrl-Z the tail's first byte", old + std::string(127, 'x') + "\x1A" + std::string(127, 'y'),
       old + std::string(127, 'x') + "\r\n"},
      {"one byte", "x", "x\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyBoard b;
    b.dir.Write(b.AreaHost(1) + "/GTMSGS/00001.MES", c.file);
    Reply r;
    r.dir = b.AreaDos(1);
    b.Import(Bag(Join({{"BAG ID: P"}, r.Lines()})));
    const std::string now = b.dir.Read(b.AreaHost(1) + "/GTMSGS/00001.MES");
    EXPECT_EQ(now, c.kept + "\x18SOM4\r\nLine one\r\nLine two\r\n");
    MessageTextReader reader(b.env);
    ASSERT_TRUE(reader.Open(b.AreaDos(1), 5));
    ASSERT_TRUE(reader.Seek(4));
    std::string_view line;
    ASSERT_TRUE(reader.NextLine(&line));
    EXPECT_EQ(line, "Line one");
    IgnoreStatus(reader.Close());
  }
}

TEST_F(ReplyImportTest, BagEndingBeforeTheEndLineKeepsWhatItHas) {
  // The text runs to the end of the file (last line without a line end).
  Reply cut = ToArea(1);
  cut.end_line = false;
  board.Import(Bag(Join({{"BAG ID: CUT"}, cut.Lines()})) + "tail");
  EXPECT_EQ(NewText(1), "\x18SOM4\r\nLine one\r\nLine two\r\ntail\r\n");
  EXPECT_EQ(board.Screen(), ReportOf("General", "John Doe", "Hello") + kClosing);

  // The file ends inside the header lines: missing lines read as empty; the text is empty.
  ReplyBoard b;
  b.Import(Bag({"BAG ID: SHORT", b.AreaDos(1), "to", "subject"}));
  EXPECT_EQ(b.ControlBytes(1).substr(5 * 128),
            ExpectedRecord({.number = 5, .to = "To", .subject = "subject"}));
  EXPECT_EQ(b.dir.Read(b.AreaHost(1) + "/GTMSGS/00001.MES"),
            std::string(ReplyBoard::kOldText) + "\x18SOM4\r\n");
  EXPECT_EQ(b.Screen(), ReportOf("", "To", "subject") + kClosing);

  // A lost reply without its end line: the skip ends at the end of the file.
  ReplyBoard c;
  c.Import(Bag({"BAG ID: LOST", c.AreaDos(3), "to", "subject", "0", "", "", "", "text"}));
  EXPECT_EQ(c.Screen(), kLost + kClosing);
}

TEST_F(ReplyImportTest, BagReadsLineEndsAndStopsAtCtrlZ) {
  // CR alone ends a line as well as CR LF; a Ctrl-Z ends the bag.
  std::string bag = "BAG ID: CR\r" + board.AreaDos(1) + "\rbob\r\nsubj\r0\r\r\r\rtext\r\xFF\r\n" +
                    "\x1A" + board.AreaDos(1) + "\r\n";
  board.Import(bag);
  EXPECT_EQ(board.ControlBytes(1).size(), 6u * 128);
  EXPECT_EQ(NewText(1), "\x18SOM4\r\ntext\r\n");
  EXPECT_EQ(board.Screen(), ReportOf("", "Bob", "subj") + kClosing);
}

TEST_F(ReplyImportTest, StrictFailuresEndTheRun) {
  // An empty MESSAGE.CTL: record 0 cannot be read.
  {
    ReplyBoard b;
    b.dir.Write(b.AreaHost(1) + "/MESSAGE.CTL", "");
    b.OpenBag(Bag(Join({{"BAG ID: S"}, Reply{.dir = b.AreaDos(1)}.Lines()})));
    try {
      ImportReplies(b.s);
      ADD_FAILURE() << "the import went on";
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.exit_status, kDosReadError);
    }
    EXPECT_EQ(b.DoorUserBytes().substr(100 + 44, 2), "\x01S");
  }
  // No GTMSGS directory: the text cannot be written, so no record names it.
  {
    ReplyBoard b;
    const std::string control = b.ControlBytes(1);
    std::filesystem::remove_all(b.dir.path() / b.AreaHost(1) / "GTMSGS");
    b.OpenBag(Bag(Join({{"BAG ID: S"}, Reply{.dir = b.AreaDos(1)}.Lines()})));
    try {
      ImportReplies(b.s);
      ADD_FAILURE() << "the import went on";
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.exit_status, kDosPathNotFound);
    }
    EXPECT_EQ(b.ControlBytes(1), control);
  }
  // A text file that exists but cannot be opened is never created afresh over its messages.
  {
    ReplyBoard b;
    const std::string control = b.ControlBytes(1);
    b.OpenBag(Bag(Join({{"BAG ID: S"}, Reply{.dir = b.AreaDos(1)}.Lines()})));
    b.env.FailNth(1, kDosAccessDenied, "00001.MES");
    try {
      ImportReplies(b.s);
      ADD_FAILURE() << "the import went on";
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.exit_status, kDosAccessDenied);
    }
    EXPECT_EQ(b.dir.Read(b.AreaHost(1) + "/GTMSGS/00001.MES"), ReplyBoard::kOldText);
    EXPECT_EQ(b.ControlBytes(1), control);
  }
}

// The top of the number range. Message numbers are 16-bit; a count of records past them must
// neither wrap a reply's number onto messages the area holds nor hide the area from bagging.
const std::string kAreaFull = "\a{B}{R}** Message Area Is Full: Reply Not Posted **{Y}\r\n";

// Grows area k's MESSAGE.CTL to the given number of records without writing them: the
// records past the old end read as zeros.
void SparseControlFile(ReplyBoard& b, int k, uint64_t records) {
  std::filesystem::resize_file(b.dir.path() / b.AreaHost(k) / "MESSAGE.CTL", records * 128);
}

struct Bagged {
  std::string screen;
  std::vector<int16_t> numbers;  // of the packet's messages, in order
  int16_t last_bagged_1 = 0;     // area 1's LastBagged
};

// Bags the board's areas from the given pointers, up to the compressor's start.
Bagged BagFrom(ReplyBoard& b, int16_t pointer1, int16_t pointer2) {
  b.s.Areas.AreaPointer[1] = pointer1;
  b.s.Areas.AreaPointer[2] = pointer2;
  b.s.DoorUser.MaxPerArea = 100;
  b.s.DoorUser.MaxPacketK = 1024;
  b.s.DoorUser.BagFirst = 1;
  b.s.DoorUser.OldPackets = 1;
  b.s.PkzipPath = "C:\\BIN\\PKZIP.EXE";
  bool compressed = false;
  b.env.SetChildRunner([&](const std::string&, const std::string&, uint16_t*) -> Status {
    compressed = true;
    throw RunEnd{-77};
  });
  b.Screen();
  try {
    BagMessages(b.s);
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.exit_status, -77) << "the run ended before the compressor";
  }
  EXPECT_TRUE(compressed);
  Bagged out;
  out.screen = b.Screen();
  const std::string p = b.dir.Read("WORK/TESTPK.MSG");
  auto word = [&](size_t at) {
    return static_cast<int16_t>(static_cast<uint8_t>(p[at]) | static_cast<uint8_t>(p[at + 1]) << 8);
  };
  // Header and two area records; each message record counts its text records at 126.
  for (size_t at = 3 * 128; at + 128 <= p.size();) {
    out.numbers.push_back(word(at + 1));
    at += 128 * (1 + static_cast<uint16_t>(word(at + 126)));
  }
  if (p.size() >= 2 * 128) out.last_bagged_1 = word(128 + 111);
  return out;
}

TEST_F(ReplyImportTest, AnAreaAtTheTopOfTheNumbersTakesWhatFitsAndRefusesTheRest) {
  // Area 1's last message is 32760: of twenty replies 32761 to 32767 are posted, the other
  // thirteen refused; the reply to area 2 after them goes in as ever.
  SparseControlFile(board, 1, 32761);
  const std::string ctl_before = board.ControlBytes(1);
  std::vector<std::vector<std::string>> parts = {{"BAG ID: FULL"}};
  for (int i = 1; i <= 20; ++i) {
    Reply r = ToArea(1);
    r.subject = "Reply " + std::to_string(i);
    r.text = {"Text " + std::to_string(i), "\xFF" "not the end"};
    parts.push_back(r.Lines());
  }
  parts.push_back(ToArea(2).Lines());
  board.Import(Bag(Join(parts)));

  std::string screen, records, text;
  for (int i = 1; i <= 7; ++i) {
    const std::string subject = "Reply " + std::to_string(i);
    screen += ReportOf("General", "John Doe", subject);
    records += ExpectedRecord({.number = static_cast<int16_t>(32760 + i), .subject = subject});
    text += std::string("\x18SOM") + char('0' + i - 1) + "\r\nText " + std::to_string(i) +
            "\r\n\xFFnot the end\r\n";
  }
  for (int i = 8; i <= 20; ++i) screen += kAreaFull;
  EXPECT_EQ(board.Screen(), screen + ReportOf("General", "John Doe", "Hello") + kClosing);
  const std::string ctl = board.ControlBytes(1);
  ASSERT_EQ(ctl.size(), (32761u + 7) * 128);
  EXPECT_TRUE(ctl.substr(0, ctl_before.size()) == ctl_before);
  EXPECT_EQ(ctl.substr(ctl_before.size()), records);
  EXPECT_EQ(board.dir.Read(board.AreaHost(1) + "/GTMSGS/03277.MES"), text);
  EXPECT_EQ(NewText(1), "");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(board.dir.path() / "AREA1/GTMSGS")) {
    files.push_back(e.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"00001.MES", "03277.MES"}));
  EXPECT_EQ(board.ControlBytes(2).substr(5 * 128), ExpectedRecord({.number = 5}));

  // The next download bags the seven and the reply to area 2.
  Bagged later = BagFrom(board, 32760, 4);
  EXPECT_EQ(later.numbers,
            (std::vector<int16_t>{32761, 32762, 32763, 32764, 32765, 32766, 32767, 5}));
  EXPECT_EQ(later.last_bagged_1, 32767);
  EXPECT_NE(later.screen.find("General : {C}32761..32768{Y} : {C}"), std::string::npos)
      << later.screen;
}

TEST_F(ReplyImportTest, ControlFilesPast31BitsOfRecordsNeitherWrapNorHide) {
  // Records 1 to 4 are the area's messages, the rest of the file is empty records. A count
  // of 2^32 read as 32 bits is 0: the import wrote over record 0 and bagging saw no area.
  const uint64_t sizes[] = {(1ull << 31) + 5, 1ull << 32, (1ull << 32) + 3};
  for (uint64_t records : sizes) {
    SCOPED_TRACE(records);
    ReplyBoard b;
    SparseControlFile(b, 1, records);
    std::string first;
    {
      std::ifstream in(b.dir.path() / "AREA1/MESSAGE.CTL", std::ios::binary);
      first.resize(5 * 128);
      in.read(first.data(), static_cast<std::streamsize>(first.size()));
    }
    Reply to1{.dir = b.AreaDos(1)};
    Reply to2{.dir = b.AreaDos(2)};
    b.Import(Bag(Join({{"BAG ID: WIDE"}, to1.Lines(), to2.Lines()})));
    EXPECT_EQ(b.Screen(), kAreaFull + ReportOf("General", "John Doe", "Hello") + kClosing);
    EXPECT_EQ(std::filesystem::file_size(b.dir.path() / "AREA1/MESSAGE.CTL"), records * 128);
    std::string after(5 * 128, '\0');
    {
      std::ifstream in(b.dir.path() / "AREA1/MESSAGE.CTL", std::ios::binary);
      in.read(after.data(), static_cast<std::streamsize>(after.size()));
    }
    EXPECT_EQ(after, first) << "record 0 and the messages stay as they were";
    EXPECT_EQ(b.dir.Read(b.AreaHost(1) + "/GTMSGS/00001.MES"), ReplyBoard::kOldText);
    EXPECT_EQ(b.ControlBytes(2).substr(5 * 128), ExpectedRecord({.number = 5}));

    // Bagging reads the area up to the highest number and goes on to the next one.
    Bagged bag = BagFrom(b, 0, 4);
    EXPECT_EQ(bag.numbers, (std::vector<int16_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(bag.last_bagged_1, 4);
    EXPECT_NE(bag.screen.find("General : {C}1......101{Y} : {C}"), std::string::npos);
    EXPECT_NE(bag.screen.find("4{Y} bagged\r\n"), std::string::npos);
  }
}

// A text file's lines as the door reads them: a CR ends a line, an LF right after it belongs
// to the line end, a Ctrl-Z ends the file.
std::vector<std::string> DoorLines(const std::string& bytes) {
  std::vector<std::string> out;
  std::string line;
  size_t i = 0;
  for (; i < bytes.size() && bytes[i] != '\x1A'; ++i) {
    if (bytes[i] != '\r') {
      line += bytes[i];
      continue;
    }
    out.push_back(line);
    line.clear();
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// The slots whose marker lines a text file holds, in order; every other line that begins with
// 18h is returned as "?" (the reader would end a message there).
std::string SlotMarkers(const std::string& bytes) {
  std::string slots;
  for (const std::string& l : DoorLines(bytes)) {
    if (l.empty() || l[0] != '\x18') continue;
    const bool whole = l.size() == 5 && l.starts_with("\x18SOM") && l[4] >= '0' && l[4] <= '9';
    slots += whole ? l[4] : '?';
  }
  return slots;
}

TEST_F(ReplyImportTest, ForgedMarkersInAReplyNeverTakeOverTheNextCallersMessages) {
  // The attacker's reply (number 5, slot 4): a forged marker for every slot, each followed by
  // false text, on every kind of line end.
  std::string evil = "BAG ID: EVIL\r\n" + board.AreaDos(1) +
                     "\r\nALL\r\nNews\r\n0\r\n\r\nGeneral\r\n\r\n";
  const char* ends[] = {"\r\n", "\r", "\r\n\n"};
  for (int k = 0; k < 10; ++k) {
    evil += "\x18SOM" + std::to_string(k) + "\r\nfalse text " + std::to_string(k) + ends[k % 3];
  }
  evil += "\xFF\r\n";
  board.Import(evil);
  board.Screen();

  // Another caller posts ten replies into the same area: numbers 6 to 15.
  board.s.Caller.Name = "Vic Tim";
  std::vector<std::vector<std::string>> parts = {{"BAG ID: VICTIM"}};
  for (int n = 6; n <= 15; ++n) {
    Reply r = ToArea(1);
    r.subject = "Victim " + std::to_string(n);
    r.text = {"victim text " + std::to_string(n)};
    parts.push_back(r.Lines());
  }
  board.Import(Bag(Join(parts)));

  // A line end "\r\n\n" leaves its second LF to begin the next line: "\n\x18SOM3" stays as
  // it is, a text line that begins with LF when read back.
  std::string stored_evil = "\x18SOM4\r\n";
  for (int k = 0; k < 10; ++k) {
    stored_evil += (k % 3 == 0 && k > 0 ? "\n\x18SOM" : "^SOM") + std::to_string(k) +
                   "\r\nfalse text " + std::to_string(k) + "\r\n";
  }
  std::string first = stored_evil, second;
  for (int n = 6; n <= 15; ++n) {
    (n <= 10 ? first : second) += "\x18SOM" + std::to_string((n - 1) % 10) +
                                  "\r\nvictim text " + std::to_string(n) + "\r\n";
  }
  const std::string file1 = board.dir.Read(board.AreaHost(1) + "/GTMSGS/00001.MES");
  const std::string file2 = board.dir.Read(board.AreaHost(1) + "/GTMSGS/00002.MES");
  EXPECT_EQ(NewText(1), first);
  EXPECT_EQ(file2, second);
  EXPECT_EQ(SlotMarkers(file1), "0123456789");
  EXPECT_EQ(SlotMarkers(file2), "01234");

  // Read back as bagging reads them: each victim's text is its own, under its own number.
  MessageTextReader reader(board.env);
  for (int n = 5; n <= 15; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(reader.Open(board.AreaDos(1), static_cast<int16_t>(n)));
    ASSERT_TRUE(reader.Seek((n - 1) % 10));
    std::vector<std::string> text;
    std::string_view line;
    while (reader.NextLine(&line)) text.emplace_back(line);
    if (n == 5) {
      ASSERT_EQ(text.size(), 20u);
      EXPECT_EQ(text.back(), "false text 9");
    } else {
      EXPECT_EQ(text, std::vector<std::string>{"victim text " + std::to_string(n)});
    }
  }
  IgnoreStatus(reader.Close());
}

std::string LockNotice(int seconds) {
  return "{Y}Another node is posting in this area, waiting... {C}" + std::to_string(seconds) +
         "{Y} seconds\r\n";
}

TEST_F(ReplyImportTest, AnotherNodesLockIsWaitedForAsLongAsItIsHeld) {
  // Tries 100 ms apart: a line every 3 seconds of waiting. A file system that refuses locks
  // gets the append at once, without a wait.
  struct Case {
    const char* name;
    int busy_tries;
    uint16_t refused;
    std::string notices;
  };
  const Case cases[] = {
      {"free", 0, 0, ""},
      {"just under 3 s", 30, 0, ""},
      {"3 s", 31, 0, LockNotice(3)},
      {"a minute", 600, 0, [] {
         std::string n;
         for (int s = 3; s < 60; s += 3) n += LockNotice(s);
         return n;
       }()},
      {"no locks here", 0, kDosAccessDenied, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyBoard b;
    b.env.ScriptLocks("MESSAGE.CTL", c.busy_tries, c.refused);
    Reply r;
    r.dir = b.AreaDos(1);
    b.Import(Bag(Join({{"BAG ID: WAIT"}, r.Lines()})));
    EXPECT_EQ(b.Screen(), c.notices + ReportOf("General", "John Doe", "Hello") + kClosing);
    EXPECT_EQ(b.env.lock_tries(), c.refused != 0 ? 1 : c.busy_tries + 1);
    EXPECT_EQ(b.ControlBytes(1).substr(5 * 128), ExpectedRecord({.number = 5}));
    EXPECT_EQ(b.dir.Read(b.AreaHost(1) + "/GTMSGS/00001.MES"),
              std::string(ReplyBoard::kOldText) + "\x18SOM4\r\nLine one\r\nLine two\r\n");
  }
}

TEST_F(ReplyImportTest, TheWaitForALockEndsOnlyAsTheCallersLineEnds) {
  // A holder that never lets go: the wait ends when the line is gone (its input ended, or a
  // hang-up or termination signal), or the port's carrier drops; nothing is written.
  struct Case {
    const char* name;
    bool gone;
    int carrier_checks;  // -1: the carrier stays
  };
  const Case cases[] = {{"line gone", true, -1}, {"carrier drops", false, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyBoard b;
    b.s.Host.ComPort = 1;
    b.s.Caller.ConnectText = "9600";
    b.line.set_gone(c.gone);
    b.line.set_carrier_checks_left(c.carrier_checks);
    b.env.ScriptLocks("MESSAGE.CTL", 10000);  // 1,000 s: far past any give-up
    const std::string ctl = b.ControlBytes(1);
    Reply r;
    r.dir = b.AreaDos(1);
    b.OpenBag(Bag(Join({{"BAG ID: HELD"}, r.Lines()})));
    try {
      ImportReplies(b.s);
      ADD_FAILURE() << "the import went on";
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.exit_status, 0);
    }
    const std::string screen = b.Screen();
    EXPECT_NE(screen.find("*** carrier has been lost ***"), std::string::npos);
    EXPECT_EQ(screen.find("Area: "), std::string::npos);
    // With the carrier: 40 tries, 4 seconds, one line on the screen before it drops.
    EXPECT_EQ(screen.find(LockNotice(3)) != std::string::npos, !c.gone);
    EXPECT_EQ(b.ControlBytes(1), ctl);
    EXPECT_EQ(b.dir.Read(b.AreaHost(1) + "/GTMSGS/00001.MES"), ReplyBoard::kOldText);
  }
}

const std::string kCut(int bytes) {
  return "{B}{R}** Message too long: text cut at " + std::to_string(bytes) + " bytes **{Y}\r\n";
}

TEST_F(ReplyImportTest, OversizeReplyIsCutAtTheLastWholeLineThatFits) {
  // 64K of stored text (each line with its CR LF); the rest is skipped through the end line,
  // and the next reply goes in as usual.
  struct Case {
    const char* name;
    std::string line;
    std::string line_end;
    int count;
    int stored;  // lines kept
    bool cut;
  };
  const Case cases[] = {
      {"two million CRs", "", "\r", 2000000, 32768, true},
      {"exactly 64K of empty lines", "", "\r\n", 32768, 32768, false},
      {"one line more", "", "\r\n", 32769, 32768, true},
      {"long lines", std::string(300, 'w'), "\r\n", 1000, 255, true},  // 255 + CR LF each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyBoard b;
    std::string bag = "BAG ID: BIG\r\n" + b.AreaDos(1) + "\r\nALL\r\nBig\r\n0\r\n\r\nGeneral\r\n\r\n";
    for (int i = 0; i < c.count; ++i) bag += c.line + c.line_end;
    bag += "\xFF\r\n";
    Reply next;
    next.dir = b.AreaDos(1);
    bag += Bag(next.Lines());
    b.Import(bag);

    const std::string kept = c.line.substr(0, 255) + "\r\n";
    std::string expected = "\x18SOM4\r\n";
    for (int i = 0; i < c.stored; ++i) expected += kept;
    expected += "\x18SOM5\r\nLine one\r\nLine two\r\n";
    const std::string all = b.dir.Read(b.AreaHost(1) + "/GTMSGS/00001.MES");
    EXPECT_EQ(all.size(), strlen(ReplyBoard::kOldText) + expected.size());
    EXPECT_TRUE(all.substr(strlen(ReplyBoard::kOldText)) == expected);
    EXPECT_LE(static_cast<size_t>(c.stored) * kept.size(), kMaxReplyTextBytes);
    const int bytes = c.stored * static_cast<int>(kept.size());
    EXPECT_EQ(b.Screen(), ReportOf("General", "All", "Big") + (c.cut ? kCut(bytes) : "") +
                              ReportOf("General", "John Doe", "Hello") + kClosing);
    EXPECT_EQ(b.ControlBytes(1).size(), 7u * 128);
  }
}

const std::string kTooMuch =
    "\a{B}{R}** Too much in one packet: this reply and the ones after it were not posted **{Y}"
    "\r\n";

TEST_F(ReplyImportTest, OneBagPostsAtMostItsLimitOfRepliesAndText) {
  // 1,000 replies, 4 MiB of text: past either the rest of the bag's replies are not posted,
  // said once; a directive further on still runs.
  struct Case {
    const char* name;
    int replies;
    int lines_each;  // of 255 characters
    int posted;
    bool refused;
  };
  const Case cases[] = {
      {"exactly 1,000 replies", 1000, 1, 1000, false},
      {"1,003 replies", 1003, 1, 1000, true},
      {"text past 4 MiB", 70, 300, 65, true},  // 64 whole replies of 65,535 bytes, one cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyBoard b;
    std::string bag = "BAG ID: MANY\r\n";
    const std::string line(255, 'm');
    for (int i = 0; i < c.replies; ++i) {
      bag += b.AreaDos(2) + "\r\nALL\r\nR" + std::to_string(i) + "\r\n0\r\n\r\nSecond\r\n\r\n";
      for (int l = 0; l < c.lines_each; ++l) bag += line + "\r\n";
      bag += "\xFF\r\n";
    }
    bag += std::string("\x01UNJOIN: ") + b.AreaDos(1) + "\r\nGeneral\r\n1\r\n\xFF\r\n";
    const std::string pointers = b.dir.Read(b.AreaHost(1) + "/USER_MSG.CTL");
    b.Import(bag);
    const std::string screen = b.Screen();
    EXPECT_EQ(b.ControlBytes(2).size(), (5u + c.posted) * 128);
    EXPECT_EQ(DecodeControl(b.ControlBytes(2), 4 + c.posted).Subject.Text(30),
              "R" + std::to_string(c.posted - 1));
    size_t at = screen.find(kTooMuch);
    EXPECT_EQ(at != std::string::npos, c.refused);
    if (at != std::string::npos) {
      EXPECT_EQ(screen.find(kTooMuch, at + 1), std::string::npos);  // once
      EXPECT_EQ(screen.find("Area: ", at), std::string::npos);      // nothing posted after
    }
    // Every text file of the area together holds at most the bag's limit of text.
    uint64_t text = 0;
    for (const auto& e : std::filesystem::directory_iterator(b.dir.path() / b.AreaHost(2) / "GTMSGS")) {
      text += std::filesystem::file_size(e.path());
    }
    EXPECT_LE(text, strlen(ReplyBoard::kOldText) + 7u * c.posted + kMaxBagTextBytes);
    EXPECT_NE(b.dir.Read(b.AreaHost(1) + "/USER_MSG.CTL"), pointers);  // the UNJOIN ran
  }
}

TEST(ProperNameTest, CapitalisesTheFirstLetterAndEveryLetterAfterASeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"JOHN DOE", "John Doe"},
      {"mary-ann o'neil", "Mary-Ann O'Neil"},
      {"j.r. ewing", "J.R. Ewing"},
      {"JOHN Q. PUBLIC", "John Q. Public"},
      {"MCDONALD", "Mcdonald"},
      {"'bob", "'bob"},
      {" bob", " bob"},
      {"a  b", "A  B"},
      {"x-", "X-"},
      {"", ""},
      {"1st place", "1st Place"},
      {"\x84l\xE9ve o\x81t", "\x84l\xE9ve O\x81t"},
      {"sysop_2", "Sysop_2"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ProperName(in), out) << in;
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

TEST_F(ReplyImportTest, AnAreaOnAVolumeThatMayMeasureAStaleEndTakesNoReply) {
  const std::string why = "GlusterFS mount /srv/bbs: performance.write-behind is on";
  board.env.ScriptAppendHazard(board.AreaDos(1), why);
  const std::string control = board.ControlBytes(1);
  Reply to1{.dir = board.AreaDos(1)};
  Reply to2{.dir = board.AreaDos(2)};
  board.Import(Bag(Join({{"BAG ID: SHARED"}, to1.Lines(), to2.Lines()})));
  EXPECT_EQ(board.Screen(),
            "\a{B}{R}** Message Area Cannot Be Posted To Safely: Reply Not Posted **{Y}\r\n" +
                ReportOf("General", "John Doe", "Hello") + kClosing);
  EXPECT_EQ(board.ControlBytes(1), control);
  EXPECT_EQ(board.dir.Read(board.AreaHost(1) + "/GTMSGS/00001.MES"), ReplyBoard::kOldText);
  // The other area takes its reply (the log line read the clock: date and time are now's).
  ASSERT_EQ(board.ControlBytes(2).size(), 6u * 128);
  EXPECT_EQ(DecodeControl(board.ControlBytes(2), 5).Number, 5);
  EXPECT_EQ(DecodeControl(board.ControlBytes(2), 5).Subject.Text(30), "Hello");
  const std::string log = board.dir.Read("KESTO.LOG");
  EXPECT_NE(log.find(" ERROR.... Reply not posted to " + board.AreaDos(1) + ": " + why + "\r\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace kesto

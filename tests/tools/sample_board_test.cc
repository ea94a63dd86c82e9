/*
 * Generates sample bulletin boards with WriteSampleBoard and reads the files back with small
 * parsers that follow the door's own rules. The generator also fills a layout describing what it
 * wrote, and most tests decode the files independently and compare the two. Helpers at the top map
 * DOS paths to host paths, split CR LF text, decode fixed-length records and take apart the drop
 * line and the area list. The last two tests go further: one evaluates the command-line program's
 * output in a shell, the other runs the door itself on a board over a socket.
 */
#include "sample_board/sample_board.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "msgbase/area_pointer_record.h"
#include "msgbase/message_control_record.h"
#include "msgbase/message_text_name.h"
#include "kesto_packet/archive.h"
#include "session/host_user_record.h"
#include "support/door_process.h"
#include "support/temp_dir.h"
#include "tools/kesto_packet_support.h"
#include "util/coding.h"
#include "util/dos_number.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// A path on drive C: as the host sees it, for a board whose drive C: is root.
fs::path OnHost(const std::string& root, const std::string& dos) {
  // Drops the two characters of the drive and turns the backslashes round: with root /tmp/b,
  // C:\GT\MSG becomes /tmp/b/GT/MSG. The strings are joined before the path is made, because the
  // rest begins with a slash and the path operator / would let it replace the root.
  std::string rest = dos.substr(2);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return fs::path(root + rest);
}

// The lines of a text file that must consist of CR LF lines only: fails the test on a lone
// CR or LF, a Ctrl-Z, or a last line without its line end.
std::vector<std::string> CrLfLines(const fs::path& p) {
  // An empty file gives an empty list without a failure, so callers that need content check for it
  // themselves.
  std::string bytes = ReadHostFile(p);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t cr = bytes.find('\r', pos);
    size_t lf = bytes.find('\n', pos);
    // The next CR and the next LF must be neighbours. A lone LF comes before the CR, a lone CR has
    // its LF further on, and a last line such as "b" without an end has neither. The loop stops
    // there, and the lines before the fault are still returned.
    if (cr == std::string::npos || lf != cr + 1) {
      ADD_FAILURE() << p << ": line without CR LF at byte " << pos;
      break;
    }
    lines.push_back(bytes.substr(pos, cr - pos));
    pos = lf + 1;
  }
  EXPECT_EQ(bytes.find('\x1a'), std::string::npos) << p;
  return lines;
}

template <typename Record>
std::vector<Record> DecodeAll(const fs::path& p) {
  std::string bytes = ReadHostFile(p);
  // A length that is no multiple of the record size fails the test, but decoding goes on with the
  // whole records and ignores the remainder.
  EXPECT_EQ(bytes.size() % Record::kEncodedLength, 0u) << p;
  std::vector<Record> out(bytes.size() / Record::kEncodedLength);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].Decode(reinterpret_cast<const uint8_t*>(bytes.data()) + i * Record::kEncodedLength);
  }
  return out;
}

template <size_t W>
bool HasTerminator(const ZeroField<W>& f) {
  // A text that fills the field to its last byte has no terminator and gives false.
  return std::find(std::begin(f.bytes), std::end(f.bytes), 0) != std::end(f.bytes);
}

// The door's drop-file field rule: the text before the first blank, removed with that blank;
// no blank gives an empty field and leaves the buffer alone.
std::string NextWord(std::string* buf) {
  // Two blanks in a row give an empty field: "A  B" yields "A", then "". The last word of a line
  // has no blank after it, so it is never returned and stays in the buffer.
  size_t p = buf->find(' ');
  if (p == std::string::npos) return "";
  std::string field = buf->substr(0, p);
  buf->erase(0, p + 1);
  return field;
}

// What the door learns from the one line of GTUSER.BBS. Times are in minutes, and logon_minutes
// counts from midnight.
struct DropFields {
  char level = 0;
  std::string name, speed;
  bool sysop = false;
  bool noansi = false;
  int time_allowed = 0, logon_minutes = 0;
};

// Takes the line apart strictly from left to right. Each NextWord call uses up one field, so even
// the calls whose result is dropped must stay, and in this order.
DropFields ReadDropLine(const std::string& line) {
  DropFields d;
  std::string buf = line;
  d.level = buf.empty() ? 0 : buf[0];
  // Searched in the whole line before any field is removed, so the position of the word does not
  // matter.
  d.noansi = buf.find("NOANSI") != std::string::npos;
  NextWord(&buf);
  d.name = NextWord(&buf);
  d.name += " " + NextWord(&buf);
  // A caller with one name has a lone ";" as second word: "SYSOP ;" loses its last two characters
  // and becomes "SYSOP".
  if (!d.name.empty() && d.name.back() == ';') d.name.erase(d.name.size() - 2);
  d.sysop = NextWord(&buf).find("SY") != std::string::npos;
  d.speed = NextWord(&buf);
  NextWord(&buf);
  // An extra blank here would make the next NextWord call return an empty field and shift the ones
  // after it.
  if (!buf.empty() && buf[0] == ' ') buf.erase(0, 1);
  NextWord(&buf);
  int a = DosNumber32(NextWord(&buf));
  int b = DosNumber32(NextWord(&buf));
  // The line carries two time limits, and the smaller one counts.
  d.time_allowed = std::min(a, b);
  // The logon time is the rest of the line, not a NextWord field, since it may start with a blank
  // and nothing need follow it. " 9:05" gives 9 * 60 + 5 = 545. At least three characters must be
  // left, because substr(3, 2) throws beyond the end.
  std::string logon = !buf.empty() && buf[0] == ' ' ? buf.substr(0, 5) : buf;
  d.logon_minutes = DosNumber32(logon.substr(0, 2)) * 60 + DosNumber32(logon.substr(3, 2));
  return d;
}

// A GTMDIR.BBS line as the door takes it apart; false for comment lines and lines it skips.
struct AreaLine {
  char level = 0, tag = 0;
  std::string dir, description;
};
// Works backwards from the colon of the drive: in "BXC:\GT\MSG\LOCAL  Local Chatter" the colon is
// at index 3, the tag is the X at index 1, and the directory starts at index 2 and runs to the
// first blank. On false, out may already be partly filled, so callers must not use it then.
bool ReadAreaLine(std::string line, AreaLine* out) {
  if (line.empty() || line[0] == ' ') return false;
  // The mark has to go before the level is read, since the level is the first character after it.
  if (line[0] == '*' || line[0] == '=') line.erase(0, 1);
  out->level = line[0];
  size_t colon = line.find(':');
  // A colon before index 2 leaves no room for a tag two places in front of it.
  if (colon == std::string::npos || colon < 2) return false;
  out->tag = line[colon - 2];
  line.erase(0, colon - 1);
  size_t blank = line.find(' ');
  if (blank == std::string::npos) return false;
  out->dir = line.substr(0, blank);
  size_t text = line.find_first_not_of(' ', blank);
  out->description = text == std::string::npos ? "" : line.substr(text);
  return true;
}

using packet_tool::Count;

// Every file below dir, by relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = fs::relative(e.path(), dir).string();
    // Directories are entered with a fixed text, so an empty or missing folder also makes two
    // trees differ.
    files[rel] = e.is_regular_file() ? ReadHostFile(e.path()) : std::string("<dir>");
  }
  return files;
}

class SampleBoardTest : public ::testing::Test {
 protected:
  // Uses EXPECT_TRUE because it returns a value. After a failure the test goes on with whatever
  // the layout holds by then.
  SampleBoardLayout Write(const SampleBoardOptions& o) {
    SampleBoardLayout layout;
    std::string error;
    EXPECT_TRUE(WriteSampleBoard(dir_.str(), o, &layout, &error)) << error;
    return layout;
  }
  fs::path Home(const SampleBoardLayout& l, const std::string& name) const {
    return fs::path(l.home_host) / name;
  }

  TempDir dir_;
};

TEST_F(SampleBoardTest, LaysOutTheHomeDirectoryWithCrLfTextFiles) {
  SampleBoardLayout l = Write({});
  EXPECT_EQ(l.home_dos, "C:\\GT");
  EXPECT_EQ(fs::path(l.home_host), fs::path(dir_.str()) / "GT");
  EXPECT_EQ(fs::path(l.download_host), fs::path(dir_.str()) / "GT" / "DOWNLOAD");
  EXPECT_EQ(fs::path(l.upload_host), fs::path(dir_.str()) / "GT" / "UPLOAD");
  EXPECT_TRUE(fs::is_directory(l.download_host));
  EXPECT_TRUE(fs::is_directory(l.upload_host));
  EXPECT_FALSE(fs::exists(Home(l, "KESTO.CTL")));  // the door creates its own user file

  for (const char* name :
       {"GT.CNF", "KESTO.CNF", "GTUSER.BBS", "GTMDIR.BBS", "KESTO.HLP", "GTBYE.CBS", "GTBYE.BBS"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(CrLfLines(Home(l, name)).empty());
  }
  std::vector<std::string> help = CrLfLines(Home(l, "KESTO.HLP"));
  // The help text is held to 35 to 45 lines of at most 79 characters.
  EXPECT_GE(help.size(), 35u);
  EXPECT_LE(help.size(), 45u);
  std::string all_help;
  for (const std::string& line : help) {
    EXPECT_LE(line.size(), 79u) << line;
    all_help += line + "\n";
  }
  for (const char* key : {"[C]onfig", "[L]ist", "[H]elp", "[?]", "[D]ownload", "[U]pload", "[Q]uit",
                          "[G]oodbye", "SAMPLE.RDR", "SAMPLE.PCK"}) {
    EXPECT_NE(all_help.find(key), std::string::npos) << key;
  }
  // The .CBS farewell must contain ANSI escape sequences, and its .BBS twin must not contain a
  // single ESC.
  EXPECT_NE(ReadHostFile(Home(l, "GTBYE.CBS")).find("\x1b["), std::string::npos);
  EXPECT_EQ(ReadHostFile(Home(l, "GTBYE.BBS")).find('\x1b'), std::string::npos);
}

TEST_F(SampleBoardTest, ConfigurationFilesCarryTheOptions) {
  // Three boards with different values, among them port 0, for which GT.CNF has no CM line at all.
  struct Case {
    int com_port, node, max_per_area, min_free_k;
    const char* cm_line;  // nullptr: no CM line
  } cases[] = {
      {0, 1, 100, 0, nullptr},
      {2, 3, 250, 500, "CM 2"},
      {4, 12, 7, 1, "CM 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    TempDir dir;
    SampleBoardOptions o;
    o.com_port = c.com_port;
    o.node = c.node;
    o.max_per_area = c.max_per_area;
    o.min_free_k = c.min_free_k;
    o.areas = 0;
    SampleBoardLayout l;
    std::string error;
    ASSERT_TRUE(WriteSampleBoard(dir.str(), o, &l, &error)) << error;

    // GT.CNF: a two-letter key, one separator, the value; the last line of a key wins.
    std::map<std::string, std::string> keys;
    int cm_lines = 0;
    for (const std::string& line : CrLfLines(Home(l, "GT.CNF"))) {
      // Stops the test on a shorter line, because the checks below read index 2 and take the value
      // from index 3.
      ASSERT_GE(line.size(), 3u) << line;
      EXPECT_TRUE(std::isupper(static_cast<unsigned char>(line[0])) &&
                  std::isupper(static_cast<unsigned char>(line[1])) && line[2] == ' ')
          << line;
      // Assignment overwrites, so a repeated key keeps its last value, as the rule above asks.
      // cm_lines counts separately, since the map cannot tell an absent line from an empty value.
      keys[line.substr(0, 2)] = line.substr(3);
      if (line.rfind("CM", 0) == 0) ++cm_lines;
    }
    if (c.cm_line == nullptr) {
      EXPECT_EQ(cm_lines, 0);
    } else {
      EXPECT_EQ("CM " + keys["CM"], c.cm_line);
    }
    int32_t node = 0;
    EXPECT_TRUE(ParseDosNumber(keys["LN"], &node));
    EXPECT_EQ(node, c.node);
    EXPECT_EQ(keys["TP"], l.download_dos);
    EXPECT_EQ(keys["UP"], l.upload_dos);
    EXPECT_EQ(keys["BB"], "C:\\GT");
    EXPECT_EQ(keys["LR"], "C:\\GT");
    // LR names the directory in which the host's user file lies, so the file is looked up through
    // the key and not through the layout.
    EXPECT_TRUE(fs::is_regular_file(OnHost(l.root, keys["LR"] + "\\USER.CTL")));
    for (const char* colour : {"WB", "WF", "DV", "DU", "HB", "HF", "OB", "OF", "BG", "FG"}) {
      // Starts outside the allowed range, so a colour key that is missing or unreadable does not
      // pass by accident.
      int32_t v = -1;
      EXPECT_TRUE(ParseDosNumber(keys[colour], &v)) << colour;
      EXPECT_TRUE(v >= 0 && v <= 15) << colour;
    }

    // KESTO.CNF: four lines, each value before the first blank.
    std::vector<std::string> cnf = CrLfLines(Home(l, "KESTO.CNF"));
    ASSERT_EQ(cnf.size(), 4u);
    // A line without a blank is its own value, because substr accepts npos as a length.
    auto value = [&](size_t i) { return cnf[i].substr(0, cnf[i].find(' ')); };
    EXPECT_EQ(value(0), "SAMPLE");
    EXPECT_EQ(value(0), l.packet_name);
    // A blank would end the value, so the board's name is stored with underscores in their place,
    // while the layout keeps the readable form.
    EXPECT_EQ(value(1), "Harbor_Light_BBS");
    EXPECT_EQ(l.board_name, "Harbor Light BBS");
    EXPECT_EQ(DosNumber32(value(2)), c.max_per_area);
    EXPECT_EQ(DosNumber32(value(3)), c.min_free_k);
  }
}

TEST_F(SampleBoardTest, DropLineGivesTheFieldsByTheNextWordRule) {
  struct Case {
    const char* caller;
    bool ansi, local;
    const char* name;  // as the door reads it
    const char* speed;
  } cases[] = {
      {"JOHN DOE", true, true, "JOHN DOE", "LOCAL"},
      {"JOHN DOE", false, false, "JOHN DOE", "9600,19200"},
      {"SYSOP", true, false, "SYSOP", "9600,19200"},
      {"Mary Poppins", false, true, "Mary Poppins", "LOCAL"},
  };
  // The logon time takes the last five characters of the line, and the first of them is a blank
  // for hours below 10. The flags record that both forms turned up somewhere in the 4 * 12 = 48
  // boards; otherwise one branch of ReadDropLine would go untested.
  bool padded_logon_seen = false, plain_logon_seen = false;
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(std::string(c.caller) + " seed " + std::to_string(seed));
      TempDir dir;
      SampleBoardOptions o;
      o.caller = c.caller;
      o.ansi = c.ansi;
      o.local = c.local;
      o.seed = seed;
      o.areas = 0;
      SampleBoardLayout l;
      std::string error;
      ASSERT_TRUE(WriteSampleBoard(dir.str(), o, &l, &error)) << error;
      std::vector<std::string> lines = CrLfLines(Home(l, "GTUSER.BBS"));
      ASSERT_EQ(lines.size(), 1u);
      // The layout must hold the line exactly as written, without its line end, because other code
      // can take it from there.
      EXPECT_EQ(lines[0], l.drop_line);

      DropFields d = ReadDropLine(lines[0]);
      EXPECT_EQ(d.level, 'B');
      EXPECT_EQ(d.level, l.caller_level);
      EXPECT_EQ(d.name, c.name);
      EXPECT_EQ(l.caller, c.name);
      EXPECT_FALSE(d.sysop);
      // The line carries the word NOANSI just when the option is off, hence the negation.
      EXPECT_EQ(d.noansi, !c.ansi);
      EXPECT_EQ(d.speed, c.speed);
      EXPECT_EQ(d.time_allowed, l.time_allowed);
      EXPECT_GT(d.time_allowed, 0);
      EXPECT_EQ(d.logon_minutes, l.logon_minutes);
      EXPECT_TRUE(d.logon_minutes >= 0 && d.logon_minutes < 24 * 60);
      (lines[0][lines[0].size() - 5] == ' ' ? padded_logon_seen : plain_logon_seen) = true;
    }
  }
  EXPECT_TRUE(padded_logon_seen);  // an hour below 10, padded with a blank
  EXPECT_TRUE(plain_logon_seen);
}

TEST_F(SampleBoardTest, UserFileHoldsTheCallerAmongOthers) {
  SampleBoardLayout l = Write({});
  std::vector<HostUserRecord> users = DecodeAll<HostUserRecord>(Home(l, "USER.CTL"));
  ASSERT_EQ(static_cast<int>(users.size()), l.users);
  EXPECT_GE(users.size(), 10u);
  std::set<int32_t> numbers;
  int found = -1;
  for (size_t i = 0; i < users.size(); ++i) {
    std::string name;
    ASSERT_TRUE(users[i].NameText(&name)) << i;
    // insert() reports false in second when the number is already present, which makes it a check
    // for duplicates. The pointer files refer to users by this number.
    EXPECT_TRUE(numbers.insert(users[i].UserNumber).second) << "duplicate number";
    // Keeps the first match, so a second record of the same name would not move the index.
    if (name == l.caller && found < 0) found = static_cast<int>(i);
  }
  ASSERT_GT(found, 0);  // present, and not the first record
  EXPECT_EQ(found, l.caller_user_record);
  EXPECT_EQ(users[static_cast<size_t>(found)].Level, 'B');
  EXPECT_EQ(users[static_cast<size_t>(found)].UserNumber, l.caller_user_number);
  EXPECT_EQ(users[0].Level, 'A');
}

TEST_F(SampleBoardTest, AreaListParsesByTheDoorRules) {
  SampleBoardOptions o;
  // 25 areas reach past the named ones into the numbered names and include three areas that are
  // closed to the caller.
  o.areas = 25;
  o.messages_per_area = 3;
  SampleBoardLayout l = Write(o);
  std::vector<std::string> lines = CrLfLines(Home(l, "GTMDIR.BBS"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0][0], ' ');  // a comment line

  std::vector<AreaLine> parsed;
  for (const std::string& line : lines) {
    AreaLine a;
    if (ReadAreaLine(line, &a)) parsed.push_back(a);
  }
  // ASSERT, because the loop below uses one index for both lists.
  ASSERT_EQ(parsed.size(), l.areas.size());
  std::set<std::string> dirs;
  for (size_t i = 0; i < parsed.size(); ++i) {
    SCOPED_TRACE(i);
    const SampleArea& a = l.areas[i];
    EXPECT_EQ(parsed[i].level, a.level);
    EXPECT_EQ(parsed[i].tag, a.tag);
    EXPECT_EQ(parsed[i].dir, a.dir_dos);
    EXPECT_EQ(parsed[i].description, a.description);
    EXPECT_FALSE(a.description.empty());
    EXPECT_LE(a.dir_dos.size(), 45u);
    EXPECT_EQ(a.dir_dos, "C:\\GT\\MSG\\" + a.name);
    EXPECT_LE(a.name.size(), 8u);
    EXPECT_EQ(fs::path(a.dir_host), OnHost(l.root, a.dir_dos));
    EXPECT_TRUE(dirs.insert(a.dir_dos).second) << "two areas share a directory";
    // The door passes over exactly the areas whose level is below the caller's.
    EXPECT_EQ(l.caller_level > a.level, a.role == SampleAreaRole::kAboveLevel);
  }
  EXPECT_EQ(parsed[0].dir, "C:\\GT\\MSG\\LOCAL");
  EXPECT_EQ(parsed[0].description, "Local Chatter");
  // The number in the name is the area's index, counted from 0, in four digits.
  EXPECT_EQ(l.areas[24].name, "AREA0024");
  // 25 areas less the three of level A leave 22.
  EXPECT_EQ(l.CallerAreaCount(), 22);  // areas 2, 12 and 22 need level A
}

// Every area's MESSAGE.CTL against its text files, and the message mix it offers.
TEST_F(SampleBoardTest, MessageBasesFollowTheirLayout) {
  SampleBoardOptions o;
  o.messages_per_area = 95;  // the last text file holds five messages
  SampleBoardLayout l = Write(o);
  ASSERT_EQ(l.areas.size(), 6u);
  int long_lines = 0, replies = 0, no_kill = 0, unreceived_to_caller = 0;
  SampleArea totals;
  for (const SampleArea& a : l.areas) {
    SCOPED_TRACE(a.name);
    std::vector<MessageControlRecord> ctl =
        DecodeAll<MessageControlRecord>(fs::path(a.dir_host) / "MESSAGE.CTL");
    // Record 0 is the base record, so message n is record n and the file has one record more than
    // there are messages.
    ASSERT_EQ(static_cast<int>(ctl.size()), a.messages + 1);
    ASSERT_EQ(a.messages, 95);
    EXPECT_EQ(ctl[0].Number, 0);  // Base

    // Text files: ten messages a file, each behind the marker of its slot.
    std::vector<int> text_lines(ctl.size(), -1);
    int files = 0;
    // n is the first message number of each file: 1, 11, and so on up to 91.
    for (int n = 1; n <= a.messages; n += 10) {
      std::string name = TextFileName(a.dir_dos, static_cast<int16_t>(n));
      EXPECT_EQ(OnHost(l.root, name).filename().string().size(), 9u);  // nnnnn.MES
      std::vector<std::string> lines = CrLfLines(OnHost(l.root, name));
      ++files;
      int current = -1;
      for (const std::string& line : lines) {
        // A line that starts with 0x18 is the marker of the next slot. Its number follows from the
        // file and the slot: slot 4 of the file that starts at 91 is message 95. Setting the count
        // to 0 here keeps the marker itself out of the line count.
        if (!line.empty() && line[0] == '\x18') {
          ++current;
          EXPECT_EQ(line, MarkerLine(current));
          int number = n + current;
          ASSERT_LE(number, a.messages);
          EXPECT_EQ(TextFileName(a.dir_dos, static_cast<int16_t>(number)), name);
          EXPECT_EQ(TextSlot(static_cast<int16_t>(number)), current);
          text_lines[static_cast<size_t>(number)] = 0;
          continue;
        }
        ASSERT_GE(current, 0) << "text before the first marker";
        ++text_lines[static_cast<size_t>(n + current)];
        if (line.size() > 80) ++long_lines;
        EXPECT_EQ(line.find('\xe3'), std::string::npos);
      }
      // Ten slots, except in the last file, where 95 - 91 + 1 = 5 remain.
      EXPECT_EQ(current + 1, std::min(10, a.messages - n + 1));
    }
    EXPECT_EQ(files, 10);
    // Counts what is really in the folder, so a surplus file that the loop above never asked for
    // is caught too.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(a.dir_host) / "GTMSGS"),
                            fs::directory_iterator()),
              10);

    // A second tally, made from the decoded records alone; after the loop it is compared with the
    // numbers the generator noted for the area.
    SampleArea counted;
    int16_t pointer = a.caller_last_read;
    auto last_day = std::chrono::sys_days::min();
    for (int n = 1; n <= a.messages; ++n) {
      SCOPED_TRACE(n);
      const MessageControlRecord& r = ctl[static_cast<size_t>(n)];
      EXPECT_EQ(r.Number, n);
      EXPECT_TRUE(HasTerminator(r.From) && HasTerminator(r.To) && HasTerminator(r.Subject));
      EXPECT_TRUE(HasTerminator(r.Date) && HasTerminator(r.Time));
      std::string from = r.From.Text(30), to = r.To.Text(30), subject = r.Subject.Text(30);
      std::string date = r.Date.Text(8), time = r.Time.Text(5);
      EXPECT_FALSE(from.empty() || to.empty() || subject.empty());
      ASSERT_EQ(date.size(), 8u);
      ASSERT_EQ(time.size(), 5u);
      ASSERT_TRUE(date[2] == '-' && date[5] == '-' && time[2] == ':') << date << " " << time;
      int mm = DosNumber32(date.substr(0, 2)), dd = DosNumber32(date.substr(3, 2));
      int yy = DosNumber32(date.substr(6, 2));
      int hh = DosNumber32(time.substr(0, 2)), mi = DosNumber32(time.substr(3, 2));
      EXPECT_TRUE(hh >= 0 && hh < 24 && mi >= 0 && mi < 60) << time;
      // The stored date is month-day-year with two digits for the year, which is counted from
      // 1900.
      std::chrono::year_month_day ymd{std::chrono::year(1900 + yy),
                                      std::chrono::month(static_cast<unsigned>(mm)),
                                      std::chrono::day(static_cast<unsigned>(dd))};
      // Must stop the test before the conversion to sys_days, since a date such as 02-30 names no
      // real day.
      ASSERT_TRUE(ymd.ok()) << date;
      std::chrono::sys_days day(ymd);
      EXPECT_GE(day, last_day) << "dates go backwards";
      last_day = day;
      // c_encoding() counts from 0 for Sunday, so the stored field runs from 1 for Sunday to 7 for
      // Saturday.
      EXPECT_EQ(r.WeekDay, std::chrono::weekday(day).c_encoding() + 1u) << date;
      EXPECT_TRUE(r.Kind <= 2);
      EXPECT_TRUE(r.Killed <= 1);
      EXPECT_EQ(r.NetNumber, 0);
      EXPECT_EQ(r.NodeNumber, 0);
      // Bit 0 may be set alone or together with either 16 or 32, but 16 and 32 never occur
      // together.
      static const std::set<int> kFlags = {0, 1, 16, 17, 32, 33};
      EXPECT_TRUE(kFlags.count(r.ReceivedFlags)) << int(r.ReceivedFlags);
      // Despite its name the field is in use: it holds the number of text lines of the message,
      // without the marker.
      EXPECT_EQ(DecodeU16(r.Unused114), text_lines[static_cast<size_t>(n)]);
      // A nonzero value is the number of the message being answered. It must be an earlier one,
      // and its sender must be the addressee of the reply.
      if (r.Reference[3] != 0) {
        ++replies;
        EXPECT_TRUE(r.Reference[3] > 0 && r.Reference[3] < n);
        EXPECT_EQ(subject.rfind("Re: ", 0), 0u) << subject;
        EXPECT_EQ(ctl[static_cast<size_t>(r.Reference[3])].From.Text(30), to);
      }
      if (r.Kind == 2) ++no_kill;

      // Kind 1 is private; 0 and 2 both count as public here, 2 being the kind tallied in no_kill.
      bool priv = r.Kind == 1, killed = r.Killed == 1;
      bool by_caller = from == l.caller, to_caller = to == l.caller;
      if (killed) {
        ++counted.killed;
      } else {
        // Each condition adds 0 or 1. Private mail the caller wrote is left out of the first two
        // counts and appears in from_caller, whoever it is addressed to. Public mail from the
        // caller to the caller counts twice, in the last two.
        counted.private_to_caller += priv && to_caller && !by_caller;
        counted.private_others += priv && !to_caller && !by_caller;
        counted.public_to_caller += !priv && to_caller;
        counted.from_caller += by_caller;
      }
      if (a.role == SampleAreaRole::kTaken && n > pointer && !killed &&
          (!priv || by_caller || to_caller)) {
        // New means above the caller's pointer, not killed, and either public or written by or to
        // the caller. Private mail between other users is never counted.
        ++counted.new_readable;
        counted.new_private_to_caller += priv && to_caller && !by_caller;
      }
      // What the caller has seen is marked received; new mail to the caller is not yet.
      if (to_caller && pointer >= 0) {
        // Bit 0 is the received mark. With the pointer at 40, message 40 to the caller must have
        // it and message 41 must not. Areas without a pointer are left out, since nothing says
        // there what the caller has seen.
        EXPECT_EQ((r.ReceivedFlags & 1) == 1, n <= pointer);
        if (n > pointer && !killed) ++unreceived_to_caller;
      }
    }
    EXPECT_EQ(counted.killed, a.killed);
    EXPECT_EQ(counted.private_to_caller, a.private_to_caller);
    EXPECT_EQ(counted.private_others, a.private_others);
    EXPECT_EQ(counted.public_to_caller, a.public_to_caller);
    EXPECT_EQ(counted.from_caller, a.from_caller);
    EXPECT_EQ(counted.new_readable, a.new_readable);
    EXPECT_EQ(counted.new_private_to_caller, a.new_private_to_caller);
    totals.killed += a.killed;
    totals.private_to_caller += a.private_to_caller;
    totals.private_others += a.private_others;
    totals.public_to_caller += a.public_to_caller;
    totals.from_caller += a.from_caller;
  }
  // The board offers every kind of message the door treats differently.
  EXPECT_GT(totals.killed, 0);
  EXPECT_GT(totals.private_to_caller, 0);
  EXPECT_GT(totals.private_others, 0);
  EXPECT_GT(totals.public_to_caller, 0);
  EXPECT_GT(totals.from_caller, 0);
  EXPECT_GT(long_lines, 0);
  EXPECT_GT(replies, 0);
  EXPECT_GT(no_kill, 0);
  EXPECT_GT(unreceived_to_caller, 0);
}

TEST_F(SampleBoardTest, PointerFilesPlaceTheCallerInEachArea) {
  SampleBoardOptions o;
  // 16 areas are enough for both kinds of untaken area: number 4 has a dropped record, number 14
  // none.
  o.areas = 16;
  SampleBoardLayout l = Write(o);
  std::map<SampleAreaRole, int> roles;
  int with_new_mail = 0, other_pending_in_first = 0;
  for (size_t i = 0; i < l.areas.size(); ++i) {
    const SampleArea& a = l.areas[i];
    SCOPED_TRACE(a.name);
    ++roles[a.role];
    std::vector<AreaPointerRecord> ptr =
        DecodeAll<AreaPointerRecord>(fs::path(a.dir_host) / "USER_MSG.CTL");
    ASSERT_EQ(static_cast<int>(ptr.size()), a.pointer_records);
    EXPECT_GE(ptr.size(), 2u);

    // The door's search: the first record whose Owner is the caller's number.
    int index = -1;
    std::set<int32_t> owners;
    std::set<uint16_t> hashes;
    for (size_t k = 0; k < ptr.size(); ++k) {
      // Both owner and hash must be unique within an area: the owner makes the search below
      // unambiguous, and the hash ties the index file to this one.
      EXPECT_TRUE(owners.insert(ptr[k].Owner).second);
      EXPECT_TRUE(hashes.insert(ptr[k].HashCode).second);
      if (index < 0 && ptr[k].Owner == l.caller_user_number) index = static_cast<int>(k);
      // The index is set just above when k is the caller's own record, so this counts the pending
      // records of other users alone, and in the first area alone.
      if (i == 0 && static_cast<int>(k) != index && ptr[k].AccessPending == 1) {
        ++other_pending_in_first;
      }
    }
    ASSERT_EQ(index, a.caller_record);
    // A dropped record counts like a missing one, so the pointer can be -1 although index names a
    // record, as in area 4.
    int16_t pointer = index < 0 || ptr[static_cast<size_t>(index)].Dropped == 1
                          ? -1
                          : ptr[static_cast<size_t>(index)].LastRead;
    bool pending = index >= 0 && ptr[static_cast<size_t>(index)].AccessPending == 1;
    EXPECT_EQ(pointer, a.caller_last_read);
    EXPECT_EQ(pending, a.caller_pending);
    switch (a.role) {
      case SampleAreaRole::kTaken:
        EXPECT_GE(pointer, 0);
        // The pointer stays below the last message, so at least one message lies above it.
        EXPECT_LT(pointer, a.messages);
        EXPECT_FALSE(pending);
        with_new_mail += a.new_readable > 0;
        break;
      case SampleAreaRole::kPending:
        EXPECT_GE(pointer, 0);
        EXPECT_TRUE(pending);
        break;
      case SampleAreaRole::kNotTaken:
        // Covers both ways of not taking an area, since the pointer is -1 for a dropped record and
        // for none.
        EXPECT_EQ(pointer, -1);
        break;
      case SampleAreaRole::kAboveLevel:
        EXPECT_EQ(index, -1);
        break;
    }
    if (i == 1) {
      // A search that stops one record early would miss the caller in this area.
      EXPECT_EQ(index, a.pointer_records - 1);  // the caller's record comes last
    }

    // USER_MSG.IDX: record 0 unused, then one entry per pointer record, matched by hash.
    std::vector<PointerIndexRecord> idx =
        DecodeAll<PointerIndexRecord>(fs::path(a.dir_host) / "USER_MSG.IDX");
    ASSERT_EQ(idx.size(), ptr.size() + 1);
    // The unused record's hash must not equal a real one, or a search that starts at record 0
    // could stop there.
    EXPECT_EQ(hashes.count(idx[0].HashCode), 0u);
    std::set<uint16_t> indexed;
    for (size_t k = 1; k < idx.size(); ++k) {
      // Index entries need not follow the order of the pointer records, so the partner is looked
      // up by hash. There are as many entries as pointer records, and the hashes are unique on
      // both sides, so each pointer record has exactly one entry.
      auto match = std::find_if(ptr.begin(), ptr.end(), [&](const AreaPointerRecord& r) {
        return r.HashCode == idx[k].HashCode;
      });
      ASSERT_NE(match, ptr.end()) << "index entry " << k << " names no pointer record";
      EXPECT_EQ(idx[k].Dropped, match->Dropped);
      EXPECT_TRUE(indexed.insert(idx[k].HashCode).second);
    }
  }
  EXPECT_EQ(roles[SampleAreaRole::kAboveLevel], 2);  // areas 2 and 12
  EXPECT_EQ(roles[SampleAreaRole::kNotTaken], 2);    // area 4 (dropped) and 14 (no record)
  EXPECT_EQ(roles[SampleAreaRole::kPending], 1);
  EXPECT_TRUE(l.areas[4].caller_dropped);
  EXPECT_EQ(l.areas[14].caller_record, -1);
  EXPECT_EQ(with_new_mail, roles[SampleAreaRole::kTaken]);
  // 16 areas less two closed ones leave 14. Two more are not taken and one is pending, so 11 have
  // new mail, and 22 is greater than 14.
  EXPECT_GT(with_new_mail * 2, l.CallerAreaCount());  // new mail in most of the caller's areas
  EXPECT_GT(other_pending_in_first, 0);
}

TEST_F(SampleBoardTest, SameSeedWritesTheSameBytes) {
  SampleBoardOptions o;
  o.areas = 8;
  o.messages_per_area = 43;
  o.seed = 7;
  TempDir a, b, c;
  SampleBoardLayout la, lb, lc;
  std::string error;
  ASSERT_TRUE(WriteSampleBoard(a.str(), o, &la, &error)) << error;
  ASSERT_TRUE(WriteSampleBoard(b.str(), o, &lb, &error)) << error;
  o.seed = 8;
  ASSERT_TRUE(WriteSampleBoard(c.str(), o, &lc, &error)) << error;

  std::map<std::string, std::string> ta = Tree(a.path()), tb = Tree(b.path()), tc = Tree(c.path());
  // With 43 messages an area has five text files and three control files, so eight areas pass 64
  // entries. This rules out that two nearly empty trees compare equal.
  EXPECT_GT(ta.size(), 8u * 8);
  EXPECT_TRUE(ta == tb);
  EXPECT_EQ(la.bytes_written, lb.bytes_written);
  EXPECT_EQ(la.drop_line, lb.drop_line);
  // The other seed must change both the message records and the text, not just one of them.
  EXPECT_NE(ta["GT/MSG/LOCAL/MESSAGE.CTL"], tc["GT/MSG/LOCAL/MESSAGE.CTL"]);
  EXPECT_NE(ta["GT/MSG/LOCAL/GTMSGS/00001.MES"], tc["GT/MSG/LOCAL/GTMSGS/00001.MES"]);

  // Writing again over a board gives the same board.
  ASSERT_TRUE(WriteSampleBoard(a.str(), o, &la, &error)) << error;
  // The options still hold seed 8, so the first board must now match the third one in full. A file
  // left over from seed 7, or one appended to instead of rewritten, would show here.
  EXPECT_TRUE(Tree(a.path()) == tc);
}

TEST_F(SampleBoardTest, SizesScaleWithTheOptions) {
  struct Case {
    int areas, messages;
    uint64_t mes_files;  // per area
  } cases[] = {{0, 10, 0}, {1, 0, 0}, {3, 1, 1}, {7, 10, 1}, {4, 11, 2}, {2, 250, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.areas) + " areas, " + std::to_string(c.messages));
    TempDir dir;
    SampleBoardOptions o;
    o.areas = c.areas;
    o.messages_per_area = c.messages;
    SampleBoardLayout l;
    std::string error;
    ASSERT_TRUE(WriteSampleBoard(dir.str(), o, &l, &error)) << error;
    int area_lines = 0;
    for (const std::string& line : CrLfLines(Home(l, "GTMDIR.BBS"))) {
      AreaLine a;
      // The parser's result adds 0 or 1, so comment lines do not count as areas.
      area_lines += ReadAreaLine(line, &a);
    }
    EXPECT_EQ(area_lines, c.areas);
    ASSERT_EQ(static_cast<int>(l.areas.size()), c.areas);
    uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      if (e.is_regular_file()) total += e.file_size();
    }
    // The layout's byte count must equal the sum of the file sizes really on disk.
    EXPECT_EQ(total, l.bytes_written);
    for (const SampleArea& a : l.areas) {
      // An area without messages still has a file of one record, the base record.
      EXPECT_EQ(fs::file_size(fs::path(a.dir_host) / "MESSAGE.CTL"),
                (static_cast<uint64_t>(c.messages) + 1) * MessageControlRecord::kEncodedLength);
      EXPECT_EQ(
          static_cast<uint64_t>(std::distance(
              fs::directory_iterator(fs::path(a.dir_host) / "GTMSGS"), fs::directory_iterator())),
          c.mes_files);
    }
  }
}

TEST_F(SampleBoardTest, RefusesOptionsTheBoardCannotHold) {
  struct Case {
    const char* what;
    SampleBoardOptions o;
  };
  // Starts from the default options and changes one field, so the refusal can be put down to that
  // field.
  auto with = [](auto change) {
    SampleBoardOptions o;
    change(o);
    return o;
  };
  // Message numbers are 16-bit signed values, so 32768 is the first count too large. A caller's
  // name is one or two words with a single blank between them and at most 30 characters.
  Case cases[] = {
      {"too many messages", with([](auto& o) { o.messages_per_area = 32768; })},
      {"negative messages", with([](auto& o) { o.messages_per_area = -1; })},
      {"negative areas", with([](auto& o) { o.areas = -1; })},
      {"too many areas", with([](auto& o) { o.areas = 10000; })},
      {"empty caller", with([](auto& o) { o.caller = ""; })},
      {"three names", with([](auto& o) { o.caller = "MARY ANN SMITH"; })},
      {"double blank", with([](auto& o) { o.caller = "JOHN  DOE"; })},
      {"leading blank", with([](auto& o) { o.caller = " JOHN"; })},
      {"trailing blank", with([](auto& o) { o.caller = "JOHN "; })},
      {"semicolon", with([](auto& o) { o.caller = "JOHN DOE;"; })},
      {"31 characters", with([](auto& o) { o.caller = "ABCDEFGHIJKLMNO PQRSTUVWXYZABCD"; })},
      {"negative port", with([](auto& o) { o.com_port = -1; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    SampleBoardLayout l;
    std::string error;
    // The target is a folder that does not exist yet, so its absence afterwards proves that the
    // options were checked before anything was created.
    EXPECT_FALSE(WriteSampleBoard((dir.path() / "board").string(), c.o, &l, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir.path() / "board"));  // nothing written
  }
  // The longest name that fits.
  SampleBoardOptions o;
  // 15 letters, a blank and 14 letters make 30 characters; the refused name above has one letter
  // more.
  o.caller = "ABCDEFGHIJKLMNO PQRSTUVWXYZABC";
  o.areas = 0;
  SampleBoardLayout l;
  std::string error;
  EXPECT_TRUE(WriteSampleBoard(dir_.str(), o, &l, &error)) << error;
}

// The program's output, evaluated by a shell, points the door at the board.
TEST_F(SampleBoardTest, ProgramPrintsShellLinesForTheBoard) {
  // The apostrophe and the blanks test the program's own quoting, since its output goes through
  // eval.
  fs::path board = dir_.path() / "it's a board";
  fs::path out = dir_.path() / "out.txt";
  // After sh -c the extra arguments count from $0: the program, the board's folder and the output
  // file. The eval sets the two variables from the program's output, and printf writes them out
  // for the comparison.
  std::string script =
      "eval \"$(\"$0\" \"$1\" --areas 2 --messages 15 --caller 'ANN LEE' --noansi --remote "
      "--com 2 --node 4 --seed 9)\" && printf '%s\\n' \"$KESTO_DRIVE_C\" \"$GTPATH\" > \"$2\"";
  auto quoted = [](const std::string& s) {
    std::string q = "'";
    // Inside single quotes a shell has no escape, so an apostrophe closes the quote, adds an
    // escaped apostrophe and opens it again: it's becomes 'it'\''s'.
    for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
  };
  std::string command = "sh -c " + quoted(script) + " " +
                        quoted(std::string(KESTO_BIN_DIR) + "/kesto-sample-board") + " " +
                        quoted(board.string()) + " " + quoted(out.string()) + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadHostFile(out), board.string() + "\nC:\\GT\n");

  std::string drop = ReadHostFile(board / "GT" / "GTUSER.BBS");
  DropFields d = ReadDropLine(drop.substr(0, drop.find('\r')));
  EXPECT_EQ(d.name, "ANN LEE");
  EXPECT_TRUE(d.noansi);
  EXPECT_EQ(d.speed, "9600,19200");
  std::string cnf = ReadHostFile(board / "GT" / "GT.CNF");
  // The line ends on both sides make the match cover the whole line, so "CM 25" would not pass.
  EXPECT_NE(cnf.find("\r\nCM 2\r\n"), std::string::npos);
  EXPECT_NE(cnf.find("\r\nLN 4\r\n"), std::string::npos);
  // 15 messages and the base record, at 128 bytes each, make 2048 bytes.
  EXPECT_EQ(fs::file_size(board / "GT" / "MSG" / "GENERAL" / "MESSAGE.CTL"), 16u * 128);

  // A bad command line writes nothing and fails.
  std::string bad = quoted(std::string(KESTO_BIN_DIR) + "/kesto-sample-board") + " " +
                    quoted((dir_.path() / "other").string()) + " --areas x 2>/dev/null";
  // The value x is not a number, so the program must fail before it creates the folder.
  EXPECT_NE(std::system(bad.c_str()), 0);
  EXPECT_FALSE(fs::exists(dir_.path() / "other"));
}

// The caller's reply packet waits in the local upload directory: the README session's U
// imports its two replies and its UNJOIN, and a second U is refused as a duplicate.
TEST_F(SampleBoardTest, ReplyPacketInTheUploadDirectoryIsImportedOnceByTheDoor) {
  SampleBoardLayout l = Write({});
  ASSERT_EQ(l.reply_areas.size(), 2u);
  // The layout's indices are checked here because the code below uses them on the area list
  // without further tests.
  ASSERT_GE(l.unjoin_area, 0);
  EXPECT_EQ(l.reply_packet_host, l.upload_host + "/SAMPLE.PCK");
  const std::string pck = ReadHostFile(l.reply_packet_host);
  Archive archive;
  std::string error;
  ASSERT_TRUE(archive.Open(pck, &error)) << error;
  ASSERT_EQ(archive.members().size(), 1u);
  EXPECT_EQ(archive.members()[0].name, "SAMPLE.BAG");
  std::string bag;
  ASSERT_TRUE(archive.Read(0, 1 << 20, &bag, &error)) << error;
  EXPECT_TRUE(bag.starts_with("BAG ID: " + l.reply_bag_id + "\r\n")) << bag;
  const SampleArea& gone = l.areas[static_cast<size_t>(l.unjoin_area)];
  // The UNJOIN entry names the area by directory, description and the number of the caller's
  // pointer record, each on its own line, and closes with a line that holds just the byte 0xFF.
  EXPECT_NE(bag.find("\x01UNJOIN: " + gone.dir_dos + "\r\n" + gone.description + "\r\n" +
                     std::to_string(gone.caller_record) + "\r\n\xFF\r\n"),
            std::string::npos)
      << bag;

  std::map<std::string, std::string> vars = {
      {"KESTO_DRIVE_C", l.root}, {"GTPATH", l.home_dos},
      {"PATH", std::string(KESTO_BIN_DIR) + ":/usr/bin:/bin"},
      {"COMSPEC", std::string(KESTO_BIN_DIR) + "/command"}};
  // One end of the pair serves as the door's input and output, the other is the caller's side of
  // the line.
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  testing::ProcessSpec spec;
  spec.argv = {std::string(KESTO_BIN_DIR) + "/kesto"};
  spec.dir = l.root;
  spec.in_fd = spec.out_fd = sv[0];
  spec.env = testing::EnvironmentOf(vars);
  testing::Process door(spec);
  // The test must give up its copy of the door's end, or reading from the other end would never
  // report that the door has gone.
  close(sv[0]);
  // Sends the keys, then reads up to the given text and returns what came, so each step waits for
  // the door before the next one begins.
  auto keys = [&](const std::string& k, const std::string& until) {
    EXPECT_TRUE(testing::Send(sv[1], k));
    return testing::ReadUntil(sv[1], until, 20000);
  };
  testing::ReadUntil(sv[1], "uit: ", 20000);
  std::vector<size_t> before;
  for (int i : l.reply_areas) {
    // Taken once the door is at its prompt but before the upload, so that the growth measured at
    // the end comes from the import.
    before.push_back(fs::file_size(fs::path(l.areas[static_cast<size_t>(i)].dir_host) / "MESSAGE.CTL"));
  }
  std::string first = keys("U\r", "uit: ");
  // One "To:" line for each of the two replies in the packet.
  EXPECT_EQ(Count(first, "  To: "), 2u) << first;
  for (int i : l.reply_areas) {
    EXPECT_NE(first.find("Area: \x1b[36m" + l.areas[static_cast<size_t>(i)].description),
              std::string::npos)
        << first;
  }
  EXPECT_NE(first.find("Unjoining \x1b[36m" + gone.description + "\x1b[33m.\r\n"),
            std::string::npos)
      << first;
  EXPECT_EQ(first.find("Mismatch"), std::string::npos) << first;
  EXPECT_EQ(first.find("No Longer Exists"), std::string::npos) << first;
  // The same packet again, in the same session, must be recognized and not imported a second time.
  std::string second = keys("U\r", "uit: ");
  EXPECT_NE(second.find("Your upload has been identified as a duplicate."), std::string::npos)
      << second;
  keys("Q\r", "Returning to GT");
  EXPECT_EQ(door.Wait(20000), 0);
  close(sv[1]);

  for (size_t k = 0; k < l.reply_areas.size(); ++k) {
    const SampleArea& a = l.areas[static_cast<size_t>(l.reply_areas[k])];
    // Exactly one record of 128 bytes more in each area, which also shows that the refused second
    // upload added nothing.
    EXPECT_EQ(fs::file_size(fs::path(a.dir_host) / "MESSAGE.CTL"), before[k] + 128) << a.name;
  }
  // Pointer records are 16 bytes long, so record 3 starts at byte 48. The first byte of the
  // caller's record must be 1 once the UNJOIN has been carried out.
  EXPECT_EQ(ReadHostFile(fs::path(gone.dir_host) / "USER_MSG.CTL")[16 * gone.caller_record], 1);
}

}  // namespace
}  // namespace kesto

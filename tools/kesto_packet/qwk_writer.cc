/*
 * Turns a parsed mail packet into the members of a QWK archive, built wholly in memory. QwkMembers
 * walks the messages once, appending header and padded text to the MESSAGES.DAT bytes and noting
 * each header's block for the index members; the control members are then written from the packet
 * header and the area list. A message's block number is derived from the length of the bytes
 * gathered so far, so that buffer must be a whole number of blocks before each append, which
 * Padded ensures. Area numbers run from 1 and serve unchanged as conference numbers.
 */
#include "kesto_packet/qwk_writer.h"

#include <cctype>
#include <cstdio>

#include "kesto_packet/qwk_format.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr size_t kMaxBbsId = 8;

// The outer remainder keeps a full block from growing: 130 bytes gain 126 blanks, 128 bytes gain
// (128 - 0) % 128 = 0, and an empty string stays empty.
std::string Padded(std::string bytes) {
  bytes.append((kQwkBlockLength - bytes.size() % kQwkBlockLength) % kQwkBlockLength, ' ');
  return bytes;
}

// "MM-DD-YY HH:MM" as CONTROL.DAT's "MM-DD-YYYY,HH:MM:SS"; two-digit years from 80 are 19xx.
std::string ControlDate(std::string_view created) {
  std::string date = "01-01-1980", time = "00:00";
  // Only the two year digits are tested; month and day are copied as they stand. "03-15-94" gives
  // "03-15-1994" and "03-15-07" gives "03-15-2007", while a shorter text keeps the default date.
  if (created.size() >= 8 && std::isdigit(static_cast<unsigned char>(created[6])) &&
      std::isdigit(static_cast<unsigned char>(created[7]))) {
    const int yy = (created[6] - '0') * 10 + (created[7] - '0');
    date = std::string(created.substr(0, 6)) + (yy >= 80 ? "19" : "20") +
           std::string(created.substr(6, 2));
  }
  // The time is the 5 characters from offset 9, hence the test for 14. A text of 8 to 13
  // characters can still give its date, with 00:00 as the time.
  if (created.size() >= 14) time = std::string(created.substr(9, 5));
  return date + "," + time + ":00";
}

// Kind 1 alone counts as private; other kinds, 2 included, go out as public. Bit 0 of the flags
// picks the read variant: Kind 1 with flags 3 gives '*', Kind 0 with flags 2 gives ' '.
char StatusOf(const MessageRecord& m) {
  const bool received = (m.ReceivedFlags & 1) != 0;
  if (m.Kind == 1) return received ? '*' : '+';
  return received ? '-' : ' ';
}

std::string Ndx(const std::vector<NdxRecord>& records) {
  std::string out;
  for (const NdxRecord& r : records) {
    uint8_t b[NdxRecord::kEncodedLength];
    r.Encode(b);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
  }
  return out;
}

}  // namespace

std::string QwkBbsIdProblem(std::string_view id) {
  if (id.empty() || id.size() > kMaxBbsId) return "a BBS ID has 1 to 8 characters";
  // The cast matters for bytes from 80h up: where char is signed they are negative, and isalnum is
  // undefined for such values.
  for (char c : id) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      return "a BBS ID holds only letters and digits (it names the reply packet)";
    }
  }
  return "";
}

std::string QwkBbsIdOf(const std::string& packet_path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name. "mail/my-bbs01.qwk" is cut at its first dot and filtered to "MYBBS01".
  std::string base = packet_path.substr(packet_path.find_last_of('/') + 1);
  base = base.substr(0, base.find('.'));
  std::string id;
  for (char c : base) {
    if (std::isalnum(static_cast<unsigned char>(c)) && id.size() < kMaxBbsId) id.push_back(c);
  }
  return id.empty() ? "KESTO" : AsciiUpper(id);
}

std::string QwkText(const PacketMessage& m, PacketStyle style) {
  std::string text;
  bool long_field = false;
  // A value of exactly 25 bytes fits the header and gets no line. A longer one is written here in
  // full, while Encode cuts the header's copy.
  auto qwke = [&](std::string_view label, std::string_view value) {
    if (value.size() <= kQwkNameWidth) return;
    text += std::string(label) + std::string(value) + kQwkLineEnd;
    long_field = true;
  };
  qwke("To: ", m.head.To.view());
  qwke("From: ", m.head.From.view());
  qwke("Subject: ", m.head.Subject.view());
  if (long_field) text += kQwkLineEnd;  // a blank line ends the QWKE lines
  for (const std::string& line : PacketTextLines(m.stream, style)) {
    text += line;
    text += kQwkLineEnd;
  }
  return text;
}

std::vector<ZipMember> QwkMembers(const PacketView& p, const std::string& bbs_id) {
  const size_t areas = p.areas.size();
  // Slot 0 is spare, so that an area number indexes the table directly; m.area must not exceed the
  // area count.
  std::vector<std::vector<NdxRecord>> ndx(areas + 1);
  std::vector<NdxRecord> personal;

  // This notice fills block 1, so the first message header stands in block 2.
  std::string dat = Padded("Produced by kesto-packet from a KESTO mail packet");
  uint16_t logical = 0;
  for (const PacketMessage& m : p.messages) {
    const std::string text = Padded(QwkText(m, p.style));
    // A message without text still takes one blank block. 300 bytes of text are padded to 384,
    // which is 3 blocks, and Blocks becomes "4" with the header.
    const size_t text_blocks = text.empty() ? 1 : text.size() / kQwkBlockLength;
    QwkHeader h;
    h.Status = StatusOf(m.head);
    h.Number = std::to_string(m.head.Number);
    h.Date = m.head.Date.str();
    h.Time = m.head.Time.str();
    h.To = m.head.To.str();
    h.From = m.head.From.str();
    h.Subject = m.head.Subject.str();
    h.Reference = m.head.Reference[3] != 0 ? std::to_string(m.head.Reference[3]) : "";
    h.Blocks = std::to_string(1 + text_blocks);
    h.Conference = static_cast<uint16_t>(m.area);
    h.Logical = ++logical;
    uint8_t b[QwkHeader::kEncodedLength];
    h.Encode(b);
    // The block must be worked out before the header is appended: with only the notice in dat, 128
    // / 128 + 1 = 2. The conference keeps its low byte, so area 300 is indexed as 44.
    const NdxRecord at{static_cast<uint32_t>(dat.size() / kQwkBlockLength + 1),
                       static_cast<uint8_t>(m.area)};
    ndx[static_cast<size_t>(m.area)].push_back(at);
    if (AsciiEqualIgnoringCase(m.head.To.view(), p.header.CallerName.view())) {
      personal.push_back(at);
    }
    dat.append(reinterpret_cast<const char*>(b), sizeof b);
    dat += text.empty() ? std::string(kQwkBlockLength, ' ') : text;
  }

  // The lines of CONTROL.DAT are known by their position alone, so the empty ones must stay in
  // place.
  std::string control;
  auto line = [&](std::string_view s) {
    control += s;
    control += kCrLf;
  };
  line(p.header.BoardName.view());
  line("");  // city
  line("");  // telephone
  line("Sysop");
  line("0," + bbs_id);
  line(ControlDate(p.header.CreatedText.view()));
  line(p.header.CallerName.view());
  line("");   // menu
  line("0");  // netmail conference
  line(std::to_string(p.messages.size()));
  // The format wants the number of conferences less one: 3 areas give "2", although they are
  // numbered 1 to 3. The cast comes before the subtraction so that no areas give -1 and not a huge
  // unsigned number.
  line(std::to_string(static_cast<int>(areas) - 1));
  for (size_t k = 1; k <= areas; ++k) {
    line(std::to_string(k));
    line(p.areas[k - 1].Description.view());
  }
  line("");  // welcome, news and goodbye files: none
  line("");
  line("");

  std::string toreader;
  for (size_t k = 1; k <= areas; ++k) {
    // "a": the caller takes part; any other flag leaves the area unsubscribed.
    toreader += "AREA " + std::to_string(k) + (p.areas[k - 1].Status == 0 ? " a" : " -") + kCrLf;
  }

  std::vector<ZipMember> members;
  members.push_back({"CONTROL.DAT", control});
  members.push_back({"MESSAGES.DAT", dat});
  for (size_t k = 1; k <= areas; ++k) {
    if (ndx[k].empty()) continue;
    char name[16];
    // Area 7 becomes "007.NDX"; from 1000 on the name simply grows a digit.
    std::snprintf(name, sizeof name, "%03zu.NDX", k);
    members.push_back({name, Ndx(ndx[k])});
  }
  if (!personal.empty()) members.push_back({"PERSONAL.NDX", Ndx(personal)});
  members.push_back({"DOOR.ID", std::string("DOOR = ") + std::string(kQwkControlName) + kCrLf +
                                    "VERSION = " KESTO_VERSION + kCrLf + "SYSTEM = GT" + kCrLf +
                                    "CONTROLNAME = " + std::string(kQwkControlName) + kCrLf +
                                    "CONTROLTYPE = DROP" + kCrLf + "MIXEDCASE = YES" + kCrLf});
  members.push_back({"TOREADER.EXT", toreader});
  return members;
}

}  // namespace kesto

/*
 * Builds the member files of a QWK archive in memory from a decoded mail packet. QwkMembers walks
 * the messages once, appending each encoded header and its padded text to the MESSAGES.DAT bytes
 * and noting the header's block number for the index members made after the walk. Those numbers
 * come from the length of the bytes so far, so whatever is appended must fill whole blocks of
 * kQwkBlockLength, which Padded sees to for the texts.
 */
#include "kesto_packet/qwk_writer.h"

#include <cctype>
#include <cstdio>

#include "qwk/qwk_control.h"
#include "qwk/qwk_fields.h"
#include "qwk/qwk_records.h"
#include "qwk/qwk_text.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

constexpr size_t kMaxBbsId = 8;

std::string Padded(std::string bytes) {
  // The outer remainder keeps a full last block from gaining another: with 128-byte blocks, 130
  // bytes gain 126 spaces, while 256 or 0 bytes gain none.
  bytes.append((kQwkBlockLength - bytes.size() % kQwkBlockLength) % kQwkBlockLength, ' ');
  return bytes;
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

std::string QwkBbsIdOf(const std::string& packet_path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept.
  // in/my-bbs.01.pkt ends as MYBBS.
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
  QwkTextWriter w;
  w.Start(m.head.To.view(), m.head.From.view(), m.head.Subject.view());
  for (const std::string& line : PacketTextLines(m.stream, style)) w.Line(&text, line);
  w.End(&text);
  return text;
}

std::vector<ZipMember> QwkMembers(const PacketView& p, const std::string& bbs_id,
                                  const std::string& sysop) {
  const size_t areas = p.areas.size();
  // Indexed by the 1-based area number, so slot 0 stays empty; m.area must lie within 1 to areas.
  std::vector<std::vector<NdxRecord>> ndx(areas + 1);
  std::vector<NdxRecord> personal;

  std::string dat = Padded("Produced by kesto-packet from a KESTO mail packet");
  uint16_t logical = 0;
  for (const PacketMessage& m : p.messages) {
    const std::string text = Padded(QwkText(m, p.style));
    // An empty text still counts as one block, because a block of spaces is written for it below.
    const size_t text_blocks = text.empty() ? 1 : text.size() / kQwkBlockLength;
    QwkHeader h;
    h.Status = QwkStatus(m.head.Kind == 1, (m.head.ReceivedFlags & 1) != 0);
    h.Number = std::to_string(m.head.Number);
    h.Date = QwkDate(m.head.Date.view());
    h.Time = QwkTime(m.head.Time.view());
    h.To = m.head.To.str();
    h.From = m.head.From.str();
    h.Subject = m.head.Subject.str();
    h.Reference = m.head.Reference[3] != 0 ? std::to_string(m.head.Reference[3]) : "";
    // The header block counts too: 300 text bytes pad to 3 blocks of 128 and give 4.
    h.Blocks = std::to_string(1 + text_blocks);
    h.Conference = static_cast<uint16_t>(m.area);
    h.Logical = ++logical;
    uint8_t b[QwkHeader::kEncodedLength];
    h.Encode(b);
    // Taken before the header is appended. Block numbers count from 1 and the opening line fills
    // the first block, so the first message is at 2.
    const NdxRecord at{static_cast<uint32_t>(dat.size() / kQwkBlockLength + 1),
                       static_cast<uint8_t>(m.area)};
    ndx[static_cast<size_t>(m.area)].push_back(at);
    if (AsciiEqualIgnoringCase(m.head.To.view(), p.header.CallerName.view())) {
      personal.push_back(at);
    }
    dat.append(reinterpret_cast<const char*>(b), sizeof b);
    dat += text.empty() ? std::string(kQwkBlockLength, ' ') : text;
  }

  QwkControl control;
  control.board = p.header.BoardName.str();
  control.sysop = sysop;
  control.bbs_id = bbs_id;
  control.date_line = QwkControlDateOf(p.header.CreatedText.view());
  control.caller = p.header.CallerName.str();
  control.messages = p.messages.size();
  for (size_t k = 1; k <= areas; ++k) {
    control.conferences.push_back({static_cast<int>(k), p.areas[k - 1].Description.str(),
                                   p.areas[k - 1].Status == 0});
  }

  std::vector<ZipMember> members;
  members.push_back({"CONTROL.DAT", QwkControlDat(control)});
  members.push_back({"MESSAGES.DAT", dat});
  for (size_t k = 1; k <= areas; ++k) {
    // An area without messages gets no index member, though CONTROL.DAT still lists it.
    if (ndx[k].empty()) continue;
    char name[16];
    std::snprintf(name, sizeof name, "%03zu.NDX", k);
    members.push_back({name, Ndx(ndx[k])});
  }
  if (!personal.empty()) members.push_back({"PERSONAL.NDX", Ndx(personal)});
  members.push_back({"DOOR.ID", QwkDoorId(KESTO_VERSION)});
  members.push_back({"TOREADER.EXT", QwkToReader(control.conferences)});
  return members;
}

}  // namespace kesto

/*
 * Takes a mail packet apart into header, area records and messages, refusing bytes whose record
 * counts do not fit together. ReadPacket checks each count before it follows it, so the decoders
 * see only records that lie inside the file. Each message keeps its text as a raw stream, and once
 * all are read their streams together decide the packet's style. That style is then what
 * PacketTextLines needs to split a stream into lines.
 */
#include "kesto_packet/packet_view.h"

#include <algorithm>

namespace kesto {

namespace {

constexpr uint8_t kPacketMarker = 0x1A;

// Does no bounds check: the caller must know that the record lies inside bytes.
const uint8_t* At(std::string_view bytes, uint32_t record) {
  return reinterpret_cast<const uint8_t*>(bytes.data()) +
         static_cast<size_t>(record) * kPacketRecordLength;
}

// In the older style every text line ends in CR LF, and no line of a message can hold a CR
// (the board's text files end lines there); the newer style has no CR at all.
PacketStyle StyleOf(const PacketView& p) {
  // A single CR settles the old style. The new one is concluded only when some text exists and
  // none of it holds a CR.
  bool any_text = false;
  for (const PacketMessage& m : p.messages) {
    if (m.stream.find('\r') != std::string::npos) return PacketStyle::kOld;
    if (!m.stream.empty()) any_text = true;
  }
  return any_text ? PacketStyle::kNew : PacketStyle::kUnknown;
}

}  // namespace

// The result is a view into text_records and lives no longer than those bytes.
std::string_view PacketTextStream(std::string_view text_records) {
  const size_t zero = text_records.find('\0');
  return zero == std::string_view::npos ? text_records : text_records.substr(0, zero);
}

std::string_view LineEndOf(PacketStyle style) {
  // kUnknown gets E3h as well, which does no harm: in such a packet all streams are empty.
  return style == PacketStyle::kOld ? std::string_view("\r\n") : std::string_view("\xE3");
}

std::vector<std::string> PacketTextLines(std::string_view stream, PacketStyle style) {
  std::vector<std::string> lines;
  const std::string_view end = LineEndOf(style);
  // With CR LF, "a", CR LF, "b" gives two lines. A line end at the very end adds no empty line,
  // while two in a row do give one.
  while (!stream.empty()) {
    const size_t at = stream.find(end);
    if (at == std::string_view::npos) {
      lines.emplace_back(stream);
      break;
    }
    lines.emplace_back(stream.substr(0, at));
    stream.remove_prefix(at + end.size());
  }
  return lines;
}

// When it returns false, *out may already hold the header, areas and some messages, so it must not
// be used.
bool ReadPacket(std::string_view bytes, PacketView* out, std::string* error) {
  *out = PacketView();
  if (bytes.size() < kPacketRecordLength) {
    *error = "truncated record: the header needs 128 bytes, the file has " +
             std::to_string(bytes.size());
    return false;
  }
  if (static_cast<uint8_t>(bytes[0]) != kPacketMarker) {
    *error = "not a mail packet: the first byte is not 1Ah";
    return false;
  }
  if (bytes.size() % kPacketRecordLength != 0) {
    *error = "truncated record: record " + std::to_string(bytes.size() / kPacketRecordLength) +
             " holds " + std::to_string(bytes.size() % kPacketRecordLength) + " of 128 bytes";
    return false;
  }
  if (bytes.size() / kPacketRecordLength > 65535) {
    *error = "not a mail packet: more than 65535 records";
    return false;
  }
  out->records = static_cast<uint32_t>(bytes.size() / kPacketRecordLength);
  out->header.Decode(At(bytes, 0));
  const uint32_t area_count = out->header.AreaCount;
  // The header takes record 0 and the areas records 1 to area_count; they must all exist before
  // the loop below decodes them.
  if (area_count + 1 > out->records) {
    *error = "truncated record: the header counts " + std::to_string(area_count) +
             " areas, the file holds " + std::to_string(out->records - 1) + " records after it";
    return false;
  }
  for (uint32_t k = 1; k <= area_count; ++k) {
    AreaRecord a;
    a.Decode(At(bytes, k));
    out->areas.push_back(a);
  }
  for (uint32_t k = 1; k <= area_count; ++k) {
    const AreaRecord& a = out->areas[k - 1];
    // Areas without messages are passed over before their record numbers are checked, since these
    // need not make sense there.
    if (a.LastRead == -1 || a.FirstRecord >= a.EndRecord) continue;
    const std::string where = "area " + std::to_string(k) + ": ";
    if (a.FirstRecord <= area_count) {
      *error = where + "its messages start at record " + std::to_string(a.FirstRecord) +
               ", among the area records";
      return false;
    }
    if (a.EndRecord > out->records) {
      *error = "truncated record: " + where + "its records end at " +
               std::to_string(a.EndRecord) + ", the file holds " + std::to_string(out->records);
      return false;
    }
    // EndRecord is exclusive. With records 5 to 9, a message at 5 claiming 3 text records takes 5
    // to 8, and r moves on to 9, which ends the loop.
    for (uint32_t r = a.FirstRecord; r < a.EndRecord;) {
      PacketMessage m;
      m.area = static_cast<int>(k);
      m.record = r;
      m.head.Decode(At(bytes, r));
      const uint32_t texts = m.head.TextRecords;
      if (texts == 0 || r + 1 + texts > a.EndRecord) {
        *error = where + "message record " + std::to_string(r) + " claims " +
                 std::to_string(texts) + " text records, the area has " +
                 std::to_string(a.EndRecord - r - 1) + " left";
        return false;
      }
      // Copied into a string, so the PacketView does not depend on bytes afterwards.
      m.stream = std::string(PacketTextStream(
          bytes.substr(static_cast<size_t>(r + 1) * kPacketRecordLength,
                       static_cast<size_t>(texts) * kPacketRecordLength)));
      out->messages.push_back(std::move(m));
      r += 1 + texts;
    }
  }
  out->style = StyleOf(*out);
  return true;
}

}  // namespace kesto

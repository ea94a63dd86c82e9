/*
 * Renders one parsed packet as a single string, either a text report or a JSON object. ShowPacket
 * and ShowPacketJson make the same walk: the header first, then the areas, then the messages, with
 * the options' area and message number deciding what is left out. Message text goes through
 * PacketTextLines, which is told the packet's style so that it splits lines at the right mark. The
 * report passes packet strings through Out, which applies the caret, UTF-8 and colour options in
 * one place; the JSON ignores those options and passes its strings through JsonString.
 */
#include "kesto_packet/show.h"

#include <cstdio>

#include "util/cp437.h"

namespace kesto {

namespace {

const char* StyleName(PacketStyle s) {
  switch (s) {
    case PacketStyle::kOld:
      return "VALMO 1.2 (lines end in CR LF)";
    case PacketStyle::kNew:
      return "VALMO 2.0 (lines end in E3h)";
    case PacketStyle::kUnknown:
      // Leaves the switch for the shared return below, which also catches a value outside the
      // enum.
      break;
  }
  return "not known (no message has a text line)";
}

const char* StyleKey(PacketStyle s) {
  return s == PacketStyle::kOld ? "1.2" : s == PacketStyle::kNew ? "2.0" : "unknown";
}

const char* KindName(uint8_t kind) {
  return kind == 0 ? "public" : kind == 1 ? "private" : kind == 2 ? "no-kill" : "unknown";
}

const char* StatusName(uint8_t status) {
  return status == 0 ? "taken" : status == 1 ? "not taken" : status == 2 ? "access pending"
                                                                           : "unknown";
}

// The packet counts days from 1: 1 gives kDays[0], "Sun", and 7 gives "Sat". The range test keeps
// 0 and anything above 7 from indexing outside the table.
const char* DayName(uint8_t day) {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return day >= 1 && day <= 7 ? kDays[day - 1] : "?";
}

// The mask keeps the result at exactly two digits and an "h" (27 gives "1Bh"). Printable relies on
// that width when it cuts the "h" off.
std::string Hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02Xh", v & 0xFF);
  return b;
}

// A PC colour attribute as an ANSI SGR sequence. The older style carries the foreground only.
std::string Sgr(uint8_t attribute, PacketStyle style) {
  static const int kAnsi[] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour order to ANSI
  // The low four bits are the foreground, of which bit 3 means bright. Example: 1Eh has foreground
  // 14, so "1;" is added and kAnsi[6] = 3 gives 33; its background 1 gives kAnsi[1] = 4, so 44.
  // The newer style gets ESC[0;1;33;44m, the older ESC[0;1;33m.
  const int fg = attribute & 0x0F;
  // The leading 0 clears earlier attributes, so brightness or a background set by one colour does
  // not carry over into the next.
  std::string s = "\x1b[0;";
  if (fg >= 8) s += "1;";
  s += std::to_string(30 + kAnsi[fg & 7]);
  // The mask of 7 drops the attribute's top bit, so it has no effect on the sequence.
  if (style == PacketStyle::kNew) s += ";" + std::to_string(40 + kAnsi[(attribute >> 4) & 7]);
  return s + "m";
}

// Holds references to the packet and the options, so both must outlive it.
class Out {
 public:
  Out(const PacketView& p, const ShowOptions& o) : p_(p), o_(o) {}

  // Text taken from the packet, in the chosen character set, terminal-safe when asked.
  std::string Text(std::string_view bytes) const {
    std::string safe;
    for (char c : bytes) {
      const unsigned char b = static_cast<unsigned char>(c);
      // Control bytes become a caret and the character 40h higher: 1Bh turns into "^[", and 7Fh is
      // written as "^?". Tab is let through. This works on single code page 437 bytes, so it has
      // to come before the UTF-8 conversion below.
      if (o_.terminal && (b < 0x20 || b == 0x7F) && b != '\t') {
        safe += '^';
        safe += static_cast<char>(b == 0x7F ? '?' : b + 0x40);
      } else {
        safe.push_back(c);
      }
    }
    return o_.utf8 ? Cp437ToUtf8(safe) : safe;
  }
  // Gives an empty string when colour is off, as Reset does, so callers can join the pieces
  // without testing the option each time.
  std::string Colour(uint8_t attribute) const { return o_.colour ? Sgr(attribute, p_.style) : ""; }
  std::string Reset() const { return o_.colour ? "\x1b[0m" : ""; }

 private:
  const PacketView& p_;
  const ShowOptions& o_;
};

// An option that is not set matches everything, and when both are set both must match. A message
// number alone therefore picks that number in every area.
bool Selected(const PacketMessage& m, const ShowOptions& o) {
  return (!o.area || m.area == *o.area) && (!o.message || m.head.Number == *o.message);
}

}  // namespace

std::string Printable(std::string_view bytes, bool escape_high) {
  std::string out;
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    // The byte is compared as unsigned; as a signed char, those from 80h on would be negative and
    // count as control bytes even without escape_high.
    if (b < 0x20 || b == 0x7F || (escape_high && b >= 0x80)) {
      out += "\\x" + Hex2(b).substr(0, 2);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string ShowPacket(const PacketView& p, const std::string& file, const std::string& member,
                       const ShowOptions& o) {
  const Out out(p, o);
  const PacketHeader& h = p.header;
  // Built once from the header's colour bytes and reused throughout; all of them are empty when
  // colour is off.
  const std::string hc = out.Colour(h.ColourH), w = out.Colour(h.ColourW),
                    d = out.Colour(h.ColourD), oc = out.Colour(h.ColourO),
                    t = out.Colour(h.ColourText), r = out.Reset();
  std::string s;
  s += w + "Packet:   " + file + (member.empty() ? "" : " (" + member + ")") + r + "\n";
  s += "Board:    " + out.Text(h.BoardName.view()) + "\n";
  s += "Caller:   " + out.Text(h.CallerName.view()) + "\n";
  s += "Created:  " + out.Text(h.CreatedText.view()) + "\n";
  s += "Program:  " + out.Text(h.ProgramName.view()) + " (format marks " +
       std::to_string(h.FormatMark1) + " " + std::to_string(h.FormatMark2) + ")\n";
  s += "Style:    " + std::string(StyleName(p.style)) + "\n";
  // The message totals are the header's own figures, while the area count is the number of records
  // in p.areas. Neither is narrowed by the area or message options.
  s += "Totals:   " + std::to_string(h.TotalBagged) + " messages, " +
       std::to_string(h.ToYouCount) + " private to the caller; " +
       std::to_string(p.areas.size()) + " areas; installation " +
       std::to_string(h.InstallationNumber) + "\n";
  s += "Colours:  W " + Hex2(h.ColourW) + "  D " + Hex2(h.ColourD) + "  O " + Hex2(h.ColourO) +
       "  H " + Hex2(h.ColourH) + "  text " + Hex2(h.ColourText) + "\n";

  s += "\n" + w + "Areas" + r + "\n";
  for (size_t i = 0; i < p.areas.size(); ++i) {
    // An area's number is its position counted from 1, the same numbering o.area and m.area use.
    const int k = static_cast<int>(i + 1);
    if (o.area && k != *o.area) continue;
    const AreaRecord& a = p.areas[i];
    const std::string stored(a.AreaDir.view());
    const std::string plain = RevealPath(stored);
    s += d + std::to_string(k) + " [" + out.Text(std::string(1, static_cast<char>(a.AreaTag))) +
         "] " + out.Text(a.Description.view()) + r + "\n";
    s += "    directory " + out.Text(plain);
    // The stored form is shown only when revealing changed it. Printable with escape_high leaves
    // nothing but printable ASCII, so this piece needs no pass through out.Text.
    if (plain != stored) s += "  (stored concealed: " + Printable(stored, true) + ")";
    s += "\n    " + std::string(StatusName(a.Status)) + "; pointer record " +
         std::to_string(a.PointerRecord) + ", last read " + std::to_string(a.LastRead) +
         ", considered after " + std::to_string(a.PointerBefore) + ", last bagged " +
         std::to_string(a.LastBagged) + "; records " + std::to_string(a.FirstRecord) + " to " +
         std::to_string(a.EndRecord) + "\n";
  }

  // Areas count from 1, so 0 matches none and the first selected message prints its area heading.
  // A heading is printed whenever the area differs from that of the message before, so messages of
  // one area must stand together to share one.
  int current_area = 0;
  for (const PacketMessage& m : p.messages) {
    if (!Selected(m, o)) continue;
    if (m.area != current_area) {
      current_area = m.area;
      // m.area counts from 1 and the vector from 0, hence the minus one.
      s += "\n" + w + "=== Area " + std::to_string(m.area) + ": " +
           out.Text(p.areas[m.area - 1].Description.view()) + r + "\n";
    }
    const MessageRecord& mh = m.head;
    s += "\n" + hc + "--- Message " + std::to_string(mh.Number) + r + " (record " +
         std::to_string(m.record) + ")\n";
    s += hc + "Date: " + r + oc + out.Text(mh.Date.view()) + " " + out.Text(mh.Time.view()) +
         " " + DayName(mh.WeekDay) + r + "  " + KindName(mh.Kind) + ", received flags " +
         Hex2(mh.ReceivedFlags) + (mh.Killed != 0 ? ", killed" : "") + "\n";
    s += hc + "From: " + r + oc + out.Text(mh.From.view()) + r + "\n";
    s += hc + "To:   " + r + oc + out.Text(mh.To.view()) + r + "\n";
    s += hc + "Subj: " + r + oc + out.Text(mh.Subject.view()) + r + "\n";
    s += hc + "Refs: " + r + std::to_string(mh.Reference[0]) + " " +
         std::to_string(mh.Reference[1]) + " " + std::to_string(mh.Reference[2]) + " " +
         std::to_string(mh.Reference[3]) + "\n";
    if (mh.NetNumber != 0 || mh.NodeNumber != 0) {
      s += hc + "Net:  " + r + std::to_string(mh.NetNumber) + "/" +
           std::to_string(mh.NodeNumber) + "\n";
    }
    // Stops before the blank line and the text, so the headers follow one another directly.
    if (o.headers_only) continue;
    s += "\n";
    for (const std::string& line : PacketTextLines(m.stream, p.style)) {
      // Colour is set and reset on each line, so a background colour does not run past the line's
      // end.
      s += t + out.Text(line) + r + "\n";
    }
  }
  return s;
}

// Converts first and escapes afterwards. The bytes of multi-byte UTF-8 characters are all 80h or
// above, so the escaping leaves them whole.
std::string JsonString(std::string_view cp437) {
  const std::string u = Cp437ToUtf8(cp437);
  std::string s = "\"";
  for (char c : u) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (b < 0x20 || b == 0x7F) {
      char e[8];
      std::snprintf(e, sizeof e, "\\u%04x", b);
      s += e;
    } else {
      s.push_back(c);
    }
  }
  return s + "\"";
}

std::string ShowPacketJson(const PacketView& p, const std::string& file,
                           const std::string& member, const ShowOptions& o) {
  const PacketHeader& h = p.header;
  auto num = [](long v) { return std::to_string(v); };
  std::string s = "{\"file\":" + JsonString(file) + ",\"member\":" + JsonString(member);
  // area_count is the header's figure; the areas array that follows can be shorter when o.area is
  // set.
  s += ",\"header\":{\"program\":" + JsonString(h.ProgramName.view()) +
       ",\"caller\":" + JsonString(h.CallerName.view()) +
       ",\"board\":" + JsonString(h.BoardName.view()) +
       ",\"created\":" + JsonString(h.CreatedText.view()) + ",\"format_marks\":[" +
       num(h.FormatMark1) + "," + num(h.FormatMark2) + "],\"area_count\":" + num(h.AreaCount) +
       ",\"colours\":{\"w\":" + num(h.ColourW) + ",\"d\":" + num(h.ColourD) +
       ",\"o\":" + num(h.ColourO) + ",\"h\":" + num(h.ColourH) + ",\"text\":" +
       num(h.ColourText) + "},\"installation\":" + num(h.InstallationNumber) +
       ",\"total_bagged\":" + num(h.TotalBagged) + ",\"to_you\":" + num(h.ToYouCount) +
       ",\"style\":\"" + StyleKey(p.style) + "\"}";
  s += ",\"areas\":[";
  bool first = true;
  for (size_t i = 0; i < p.areas.size(); ++i) {
    if (o.area && static_cast<int>(i + 1) != *o.area) continue;
    const AreaRecord& a = p.areas[i];
    const std::string stored(a.AreaDir.view());
    // The comma goes before each element but the first, so skipped areas leave no stray one. The
    // std::string is needed because two character pointers cannot be joined with +.
    s += std::string(first ? "" : ",") + "{\"number\":" + num(static_cast<long>(i + 1)) +
         ",\"name\":" + JsonString(a.Description.view()) +
         ",\"directory\":" + JsonString(RevealPath(stored)) +
         ",\"stored_directory\":" + JsonString(stored) +
         ",\"concealed\":" + (RevealPath(stored) != stored ? "true" : "false") +
         ",\"tag\":" + JsonString(std::string(1, static_cast<char>(a.AreaTag))) +
         ",\"status\":" + num(a.Status) + ",\"pointer_record\":" + num(a.PointerRecord) +
         ",\"pointer_before\":" + num(a.PointerBefore) + ",\"last_bagged\":" +
         num(a.LastBagged) + ",\"last_read\":" + num(a.LastRead) + ",\"first_record\":" +
         num(a.FirstRecord) + ",\"end_record\":" + num(a.EndRecord) + "}";
    first = false;
  }
  s += "],\"messages\":[";
  // Must be set again here, or the first message would start with a comma whenever an area had
  // been written.
  first = true;
  for (const PacketMessage& m : p.messages) {
    if (!Selected(m, o)) continue;
    const MessageRecord& mh = m.head;
    // The kind goes between quotes without JsonString because KindName returns only fixed plain
    // words; the other strings come from the packet and need escaping.
    s += std::string(first ? "" : ",") + "{\"area\":" + num(m.area) + ",\"record\":" +
         num(static_cast<long>(m.record)) + ",\"number\":" + num(mh.Number) +
         ",\"from\":" + JsonString(mh.From.view()) + ",\"to\":" + JsonString(mh.To.view()) +
         ",\"subject\":" + JsonString(mh.Subject.view()) +
         ",\"date\":" + JsonString(mh.Date.view()) + ",\"time\":" + JsonString(mh.Time.view()) +
         ",\"weekday\":" + num(mh.WeekDay) + ",\"kind\":\"" + KindName(mh.Kind) +
         "\",\"received_flags\":" + num(mh.ReceivedFlags) + ",\"killed\":" + num(mh.Killed) +
         ",\"net\":" + num(mh.NetNumber) + ",\"node\":" + num(mh.NodeNumber) +
         ",\"references\":[" + num(mh.Reference[0]) + "," + num(mh.Reference[1]) + "," +
         num(mh.Reference[2]) + "," + num(mh.Reference[3]) + "],\"text_records\":" +
         num(mh.TextRecords);
    // With headers_only the "lines" key is left out altogether, whereas a message without text
    // gets an empty array.
    if (!o.headers_only) {
      s += ",\"lines\":[";
      bool first_line = true;
      for (const std::string& line : PacketTextLines(m.stream, p.style)) {
        s += std::string(first_line ? "" : ",") + JsonString(line);
        first_line = false;
      }
      s += "]";
    }
    s += "}";
    first = false;
  }
  return s + "]}\n";
}

}  // namespace kesto

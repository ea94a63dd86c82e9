#include "kesto_packet/rep_reader.h"

#include <charconv>

#include "kesto_packet/archive.h"
#include "kesto_packet/inputs.h"
#include "kesto_packet/qwk_format.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

// A whole decimal number of the field, blanks around it allowed; false for anything else.
bool FieldNumber(std::string_view field, int64_t* value) {
  // Nine characters at most keep the value below 10^9, so it fits an int32_t. " 12 " gives 12, and
  // "-5" is accepted, so callers test the range themselves. "12a" returns false but has already
  // stored 12: the value counts only on true.
  const std::string_view s = QwkTrimmed(field);
  if (s.empty() || s.size() > 9) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
  return ec == std::errc() && end == s.data() + s.size();
}

// An end mark closes a line and opens no new one: "a\nb\n" and "a\nb" both give two lines. Empty
// lines in between are kept, and empty text gives none.
std::vector<std::string> SplitLines(std::string_view text, char end) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t at = text.find(end);
    lines.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

// The value of a QWKE line "label value" (label in any letter case), or false.
bool QwkeValue(std::string_view line, std::string_view label, std::string* value) {
  // The length is tested first so that substr yields a piece as long as the label. The value is
  // written only on a match, so a failed try leaves the header's field in place.
  if (line.size() < label.size() || !AsciiEqualIgnoringCase(line.substr(0, label.size()), label)) {
    return false;
  }
  line.remove_prefix(label.size());
  while (line.starts_with(' ')) line.remove_prefix(1);
  *value = std::string(line);
  return true;
}

// The text blocks as lines: E3h ends a line; the blanks that pad the last block, and the
// line ends before them, are no text. A 0 byte reads as a blank, as readers show it.
std::vector<std::string> TextLines(std::string text, RepMessage* m) {
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  // Zero bytes have become blanks by now, so a block padded with zeros is trimmed too. "Hi", two
  // line ends and blanks leave "Hi"; text of nothing else leaves no lines.
  const size_t last = text.find_last_not_of(std::string_view(" \xE3", 2));
  text.resize(last == std::string::npos ? 0 : last + 1);
  std::vector<std::string> lines = SplitLines(text, kQwkLineEnd);
  size_t first = 0;
  // Each leading line is tried against the three labels, in any order, until one matches none. A
  // value found here replaces the one from the header, and a repeated label keeps the last.
  for (bool found = true; found && first < lines.size();) {
    found = QwkeValue(lines[first], "to:", &m->to) || QwkeValue(lines[first], "from:", &m->from) ||
            QwkeValue(lines[first], "subject:", &m->subject);
    if (found) ++first;
  }
  // One blank line is dropped, and only after QWKE lines, so a reply that simply opens with a
  // blank line keeps it.
  if (first > 0 && first < lines.size() && lines[first].empty()) ++first;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  return lines;
}

}  // namespace

bool ReadRepMessages(std::string_view bytes, RepPacket* out, std::string* error) {
  out->messages.clear();
  if (bytes.size() < kQwkBlockLength) {
    *error = "truncated block: the first block needs 128 bytes, the file has " +
             std::to_string(bytes.size());
    return false;
  }
  out->bbs_id = std::string(QwkTrimmed(bytes.substr(0, kQwkBlockLength)));
  // The division leaves out a partial last block, which is reported only after the whole blocks
  // have been read.
  const uint64_t blocks = bytes.size() / kQwkBlockLength;
  // Block 0 held the BBS ID, so the first reply header is block 1.
  for (uint64_t b = 1; b < blocks;) {
    const std::string where = "reply " + std::to_string(out->messages.size() + 1) + " (block " +
                              std::to_string(b) + "): ";
    QwkHeader h;
    h.Decode(reinterpret_cast<const uint8_t*>(bytes.data()) + b * kQwkBlockLength);
    int64_t count = 0;
    // A count below 1 must stop the read: with 0 the loop would stay on this block for ever.
    if (!FieldNumber(h.Blocks, &count) || count < 1) {
      *error = where + "not a message header: its block count is \"" + h.Blocks + "\"";
      return false;
    }
    // The count includes the header. With 5 blocks, a header in block 3 may state 2, ending
    // exactly at the end; 3 is refused.
    if (b + static_cast<uint64_t>(count) > blocks) {
      *error = where + "its block count " + std::to_string(count) + " runs past the file's " +
               std::to_string(blocks) + " blocks";
      return false;
    }
    RepMessage m;
    int64_t conference = 0;
    // The text field decides when it holds anything; the binary field serves only when the text is
    // blank.
    if (QwkTrimmed(h.Number).empty()) {
      conference = h.Conference;
    } else if (!FieldNumber(h.Number, &conference) || conference < 0 || conference > 65535) {
      *error = where + "conference number \"" + std::string(QwkTrimmed(h.Number)) +
               "\" out of range 0 to 65535";
      return false;
    }
    m.conference = static_cast<int>(conference);
    m.to = std::string(QwkTrimmed(h.To));
    m.from = std::string(QwkTrimmed(h.From));
    m.subject = std::string(QwkTrimmed(h.Subject));
    int64_t reference = 0;
    // Unlike the block count and the conference, a blank or unreadable reference is no error and
    // leaves 0.
    if (FieldNumber(h.Reference, &reference)) m.reference = static_cast<int32_t>(reference);
    m.is_private = h.Status == '*' || h.Status == '+';
    // This must follow the setting of to, from and subject, since TextLines may overwrite them.
    // For a count of 1 in the last block the start equals the size, which substr accepts, giving
    // empty text.
    m.lines = TextLines(std::string(bytes.substr((b + 1) * kQwkBlockLength,
                                                 (static_cast<uint64_t>(count) - 1) *
                                                     kQwkBlockLength)),
                        &m);
    out->messages.push_back(std::move(m));
    b += static_cast<uint64_t>(count);
  }
  // A 300-byte file has blocks 0 and 1 whole and 44 bytes in block 2. It fails here even when its
  // replies were all read.
  if (bytes.size() % kQwkBlockLength != 0) {
    *error = "truncated block: block " + std::to_string(blocks) + " holds " +
             std::to_string(bytes.size() % kQwkBlockLength) + " of 128 bytes";
    return false;
  }
  return true;
}

bool LoadRep(const std::string& path, std::string_view bytes, RepPacket* out,
             std::string* error) {
  *out = RepPacket();
  Archive archive;
  if (!archive.Open(bytes, error)) {
    *error = path + ": " + *error;
    return false;
  }
  const std::string base = path.substr(path.find_last_of('/') + 1);
  // The member named after the archive is preferred, which settles the choice when there are
  // several .MSG files. Otherwise the extension alone must pick one, and -2 reports that several
  // match.
  int index = archive.Find(WithExtension(base, ".MSG"));
  if (index < 0) index = archive.FindByExtension(".MSG");
  if (index < 0) {
    const bool qwk = archive.Find("MESSAGES.DAT") >= 0;
    *error = path + ": missing member: " +
             (index == -2 ? "the archive holds several .MSG files"
              : qwk       ? "the archive holds no BBSID.MSG but MESSAGES.DAT: a QWK packet, not "
                            "a reader's reply packet"
                          : "the archive holds no BBSID.MSG");
    return false;
  }
  out->member = archive.members()[index].name;
  std::string msg;
  // The parse runs only when the read succeeded, so the error names whichever step failed first.
  if (!archive.Read(index, kMaxRepBytes, &msg, error) || !ReadRepMessages(msg, out, error)) {
    *error = path + " (" + out->member + "): " + *error;
    return false;
  }
  const int todoor = archive.Find("TODOOR.EXT");
  // The member is optional, so its absence is no error, but one that is present and cannot be read
  // fails the whole load.
  if (todoor >= 0) {
    std::string text;
    if (!archive.Read(todoor, kMaxRepBytes, &text, error)) {
      *error = path + ": " + *error;
      return false;
    }
    // Lines may end in CR LF or LF alone: the split is at LF and a CR left at the end is removed.
    // Lines of blanks alone are not passed on.
    for (std::string& line : SplitLines(text, '\n')) {
      if (line.ends_with('\r')) line.pop_back();
      if (!QwkTrimmed(line).empty()) out->todoor.push_back(line);
    }
  }
  return true;
}

}  // namespace kesto

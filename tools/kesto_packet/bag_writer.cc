/*
 * Builds reply and unjoin records as CR LF lines and appends them to a bag file. Every line of a
 * record except its end line goes through AddLine, which refuses text that would break the
 * record's structure, and a refused line makes the whole record come back empty. AppendToBag takes
 * a finished record, settles the bag's identification, and replaces the file through a rename. The
 * order of lines in a record is fixed, since the import tells fields apart by position.
 */
#include "kesto_packet/bag_writer.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kesto {

namespace {

constexpr size_t kMaxLineLength = 255;  // the door reads no more of a line

std::string Escaped(std::string_view line) {
  std::string out;
  for (char c : line) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Control bytes are shown as hex so that the error message stays readable: a Ctrl-Z prints as
    // \x1A. Other bytes from 80h up pass unchanged.
    if (b < 0x20 || b == 0x7F || b == 0xFF) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool AddLine(std::string* record, std::string_view line, const char* what, std::string* error) {
  const std::string problem = BagLineProblem(line);
  // The record grows only after the line has passed, so a refused line leaves no trace in it.
  if (!problem.empty()) {
    *error = std::string(what) + " \"" + Escaped(line) + "\": " + problem;
    return false;
  }
  *record += line;
  *record += "\r\n";
  return true;
}

}  // namespace

std::string BagLineProblem(std::string_view line) {
  if (line.find_first_of(std::string_view("\r\x1A", 2)) != std::string_view::npos) {
    return "holds a CR or Ctrl-Z, which would end the line or the file";
  }
  // A line of exactly 255 characters still passes.
  if (line.size() > kMaxLineLength) return "longer than the 255 characters the door reads";
  if (line == kReplyEndLine) return "is the line that ends a record";
  return "";
}

std::string ReplyRecord(const AreaRecord& area, const ReplyDraft& d, std::string* error) {
  const std::string dir(area.AreaDir.view());
  // Only the test uses the revealed form; the line written below is the directory as stored.
  if (RevealPath(dir).empty()) {
    *error = "the area has no directory";
    return "";
  }
  char net[32];
  // Zero padding to three digits: net 1, node 2 gives "001/002".
  std::snprintf(net, sizeof net, "%03d/%03d", d.net.net, d.net.node);
  // Local mail still gets its line, left empty, because dropping it would move every later field
  // up by one.
  const std::string net_line =
      d.net.net == 0 && d.net.node == 0 ? "" : std::string(kNetNodePrefix) + net;
  // A kind above 2 is written as PUBLIC.
  const char* kinds[] = {"PUBLIC", "PRIVATE", "NO KILL"};
  std::string r;
  // The directory and then six fields, in the order TakeReplyFields takes them. The && chain stops
  // at the first refused line, so *error describes that one.
  bool ok = AddLine(&r, dir, "the area's directory", error) &&
            AddLine(&r, d.to, "the addressee", error) &&
            AddLine(&r, d.subject, "the subject", error) &&
            AddLine(&r, std::to_string(d.reference), "the reference", error) &&
            AddLine(&r, net_line, "the net/node line", error) &&
            AddLine(&r, std::string(kReplyAreaPrefix) + std::string(area.Description.view()),
                    "the area's name", error) &&
            AddLine(&r, kinds[d.kind > 2 ? 0 : d.kind], "the kind", error);
  for (size_t i = 0; ok && i < d.text.size(); ++i) {
    ok = AddLine(&r, d.text[i], ("text line " + std::to_string(i + 1)).c_str(), error);
  }
  if (!ok) return "";
  // Added directly, because AddLine refuses this very line.
  r += std::string(kReplyEndLine) + "\r\n";
  return r;
}

std::string UnjoinRecord(const AreaRecord& area, std::string* error) {
  const std::string stored(area.AreaDir.view());
  const std::string plain = RevealPath(stored);
  if (plain.empty()) {
    *error = "the area has no directory";
    return "";
  }
  std::string first = std::string(kUnjoinPrefix) + plain;
  // The import reveals a record's first line as a whole before it looks for the directive.
  if (stored != plain) first = ConcealPath(first);
  std::string r;
  // CheckDirective reads the same order: directive, area name, pointer record, end line.
  if (!AddLine(&r, first, "the directive", error) ||
      !AddLine(&r, area.Description.view(), "the area's name", error) ||
      !AddLine(&r, std::to_string(area.PointerRecord), "the pointer record", error)) {
    return "";
  }
  r += std::string(kReplyEndLine) + "\r\n";
  return r;
}

std::string NewBagId() {
  const uint64_t t = static_cast<uint64_t>(
      std::chrono::system_clock::now().time_since_epoch() / std::chrono::microseconds(1));
  // Forty bits print as at most ten hex digits, padded with zeros, so with "KP" the identification
  // is always 12 characters.
  const uint64_t mixed = (t ^ (static_cast<uint64_t>(getpid()) << 40)) & 0xFFFFFFFFFFull;
  char id[16];
  std::snprintf(id, sizeof id, "KP%010llX", static_cast<unsigned long long>(mixed));
  return id;
}

std::string BagText(const std::string& id, const std::string& records) {
  return std::string(kBagIdPrefix) + " " + id + "\r\n" + records;
}

bool AppendToBag(const std::string& bag_path, const std::optional<std::string>& bag_id,
                 const std::string& record, std::string* used_id, std::string* error) {
  std::string old;
  {
    std::ifstream in(bag_path, std::ios::binary);
    // A bag that does not exist yet leaves old empty, which selects the branch that starts a new
    // one.
    if (in) old.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string prefix;
  if (old.empty()) {
    *used_id = bag_id ? *bag_id : NewBagId();
    prefix = BagText(*used_id, "");
  } else {
    // The identification line runs to the first CR or Ctrl-Z, or through the whole text when there
    // is neither.
    const std::string first = old.substr(0, old.find_first_of(std::string_view("\r\x1A", 2)));
    *used_id = BagIdOf(first);
    if (!IsBagIdLine(first)) {
      *error = bag_path + " has no identification line";
      return false;
    }
    // Naming the identification the bag already has is accepted. Both refusals return before
    // anything is written.
    if (bag_id && *bag_id != *used_id) {
      *error = bag_path + " already has the identification " + *used_id;
      return false;
    }
    // A Ctrl-Z near the end marks the end of the text; the new record replaces it.
    const size_t tail = old.size() > 128 ? old.size() - 128 : 0;
    // Only the last 128 bytes are searched: in a bag of 1000 bytes the search starts at 872, and a
    // Ctrl-Z before that is kept as text.
    const size_t eof = old.find('\x1A', tail);
    if (eof != std::string::npos) old.resize(eof);
    // When the last line was left open, a line end goes in first; otherwise the new record's first
    // line would run on from it.
    if (!old.empty() && old.back() != '\n' && old.back() != '\r') prefix = "\r\n";
  }
  // Written whole to a new file and renamed, so a failure leaves the old bag as it was.
  const std::string temp = bag_path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << old << prefix << record;
    // Closing flushes the buffered data, so the test below also catches a write that fails only
    // then.
    out.close();
    if (!out) {
      *error = "cannot write " + temp;
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, bag_path, ec);
  if (ec) {
    *error = "cannot write " + bag_path + ": " + ec.message();
    return false;
  }
  return true;
}

std::vector<std::string> HostTextLines(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    size_t lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    // The last line may lack an LF. A final LF adds no empty line: "a\r\nb\n" gives "a" and "b",
    // while "\n\n" gives two empty lines.
    if (lf == std::string_view::npos) break;
    bytes.remove_prefix(lf + 1);
  }
  return lines;
}

}  // namespace kesto

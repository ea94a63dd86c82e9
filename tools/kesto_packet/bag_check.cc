#include "kesto_packet/bag_check.h"

#include <memory>

#include "kesto_packet/bytes_file.h"
#include "reply/reply_import.h"
#include "util/dos_number.h"
#include "util/text_file.h"

namespace kesto {

namespace {

constexpr size_t kShownLength = 31;
constexpr size_t kShownAreaLength = 80;
constexpr char kNotOffered[] = "an area the packet did not offer";

// The reply packet as the import reads it: the door's text reader over the bytes.
class BagLines {
 public:
  explicit BagLines(std::string_view bag) {
    IgnoreStatus(reader_.Open(std::make_unique<BytesFile>(bag)));
  }
  std::string Read() {
    std::string line;
    IgnoreStatus(reader_.ReadLine(&line));  // reads from memory never fail
    return line;
  }
  bool AtEnd() { return reader_.AtEnd(); }
  void Rewind() { IgnoreStatus(reader_.Rewind()); }

 private:
  TextReader reader_;
};

// The offered area whose plain AreaDir is dir, the test the import makes; 0 when none.
int OfferedArea(const std::vector<AreaRecord>& offered, std::string_view dir) {
  for (size_t k = 0; k < offered.size(); ++k) {
    if (RevealPath(offered[k].AreaDir.view()) == dir) return static_cast<int>(k + 1);
  }
  return 0;
}

// Decides the area test of a record; false when the record is refused for its area.
bool AreaTest(const std::optional<std::vector<AreaRecord>>& offered, CheckedRecord* r) {
  if (!offered) return true;
  r->area = OfferedArea(*offered, r->area_dir);
  if (r->area != 0) return true;
  r->refused = true;
  r->reason = kNotOffered;
  return false;
}

// Lines through the record's end line, or to the end of the file.
std::vector<std::string> SkipRecord(BagLines& in, bool* cut_short) {
  std::vector<std::string> lines;
  *cut_short = true;
  while (!in.AtEnd()) {
    std::string line = in.Read();
    if (line == kReplyEndLine) {
      *cut_short = false;
      break;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string AreaNameShown(std::string line) {
  line = line.substr(0, kShownAreaLength);
  if (line.starts_with(kReplyAreaPrefix)) line.erase(0, kReplyAreaPrefix.size());
  return line;
}

// Lines 2 to 7 of a reply, in order.
void TakeReplyFields(const std::vector<std::string>& six, CheckedRecord* r) {
  auto line = [&](size_t i) { return i < six.size() ? six[i] : std::string(); };
  r->to = ProperName(line(0)).substr(0, kShownLength);
  r->subject = line(1).substr(0, kShownLength);
  r->reference = DosNumber16(line(2));
  r->net = NetNodeOf(line(3));
  r->area_name = AreaNameShown(line(4));
  r->message_kind = MessageKindOf(line(5));
}

void CheckReply(BagLines& in, const std::optional<std::vector<AreaRecord>>& offered,
                CheckedRecord* r) {
  r->kind = CheckedRecord::Kind::kReply;
  if (!AreaTest(offered, r)) {
    // The import skips a refused reply through its end line, without reading fields.
    std::vector<std::string> lines = SkipRecord(in, &r->cut_short);
    TakeReplyFields(lines, r);
    return;
  }
  std::vector<std::string> six;
  for (int i = 0; i < 6; ++i) six.push_back(in.Read());
  TakeReplyFields(six, r);
  r->cut_short = true;
  while (!in.AtEnd()) {
    std::string line = in.Read();
    if (line == kReplyEndLine) {
      r->cut_short = false;
      break;
    }
    ++r->text_lines;
    r->text_bytes += line.size() + 2;
  }
}

void CheckDirective(BagLines& in, const std::string& first,
                    const std::optional<std::vector<AreaRecord>>& offered, CheckedRecord* r) {
  if (!IsUnjoinLine(first)) {
    r->kind = CheckedRecord::Kind::kUnknownDirective;
    r->refused = true;
    r->reason = "an unknown reader directive";
    SkipRecord(in, &r->cut_short);
    return;
  }
  r->kind = CheckedRecord::Kind::kUnjoin;
  r->area_name = in.Read();
  r->area_dir = first.substr(kUnjoinPrefix.size());
  r->pointer_record = static_cast<uint16_t>(DosNumber32(in.Read()));
  AreaTest(offered, r);
  r->cut_short = in.AtEnd();
  in.Read();  // the record's end line, whatever it holds
}

}  // namespace

BagCheck CheckBag(std::string_view bag, const std::optional<std::vector<AreaRecord>>& offered,
                  const std::optional<std::string>& stored_id) {
  BagCheck out;
  BagLines in(bag);
  const std::string first = in.Read();
  out.has_id_line = IsBagIdLine(first);
  if (!out.has_id_line) in.Rewind();
  out.id = BagIdOf(first);
  if (stored_id && KeptBagId(out.id) == *stored_id) {
    out.duplicate = true;
    return out;
  }
  do {
    CheckedRecord r;
    const std::string line = RevealPath(in.Read());
    switch (RecordKindOf(line)) {
      case ReplyRecordKind::kDirective:
        CheckDirective(in, line, offered, &r);
        break;
      case ReplyRecordKind::kEmpty:
        r.kind = CheckedRecord::Kind::kEmpty;
        break;
      case ReplyRecordKind::kReply:
        r.area_dir = line;
        CheckReply(in, offered, &r);
        break;
    }
    out.records.push_back(std::move(r));
  } while (!in.AtEnd());
  return out;
}

}  // namespace kesto

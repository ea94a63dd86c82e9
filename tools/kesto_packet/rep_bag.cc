#include "kesto_packet/rep_bag.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "kesto_packet/bag_check.h"
#include "kesto_packet/bag_writer.h"
#include "kesto_packet/qwk_writer.h"
#include "qwk/qwk_fields.h"
#include "kesto_packet/show.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

// The area record conference n names; nullptr when the packet has no area n.
const AreaRecord* AreaOf(const PacketView& p, int n) {
  // Area numbers start at 1, so 0 has to be turned away before n - 1 is cast to an unsigned index.
  if (n < 1 || n > static_cast<int>(p.areas.size())) return nullptr;
  return &p.areas[static_cast<size_t>(n - 1)];
}

std::string NoArea(const PacketView& p, int n) {
  return "conference " + std::to_string(n) + " is no area of the packet (it has 1 to " +
         std::to_string(p.areas.size()) + ")";
}

// Why the import would refuse record, as the check command decides it; empty when it takes it.
std::string Refusal(const std::string& record, const PacketView& p) {
  // The record is checked as a bag of its own, so the answer does not depend on the records made
  // before it.
  const BagCheck c = CheckBag(record, p.areas, std::nullopt);
  for (const CheckedRecord& r : c.records) {
    if (r.refused) return r.reason;
  }
  return "";
}

// "WORD n" or "AREA n X": the words of a TODOOR.EXT line.
std::vector<std::string> Words(const std::string& line) {
  // Runs of blanks separate words and give no empty ones: "AREA  5 D " yields AREA, 5 and D, and a
  // blank line yields nothing.
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    const size_t end = line.find_first_of(" \t", start);
    words.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    at = end == std::string::npos ? line.size() : end;
  }
  return words;
}

// The conference number a word holds; -1 when it holds none.
int Conference(const std::string& word) {
  int n = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
  // The number must take up the whole word: "12x", "-3" and a value too large for int all give -1.
  // 0 passes here and is turned away later by AreaOf.
  return ec == std::errc() && end == word.data() + word.size() && n >= 0 ? n : -1;
}

}  // namespace

std::string RepBagId(const std::string& records) {
  return QwkBagId(QwkBagHash(kQwkBagHashStart, records));
}

// The packet is held by reference and out by pointer, so both must outlive the translator.
RepTranslator::RepTranslator(const PacketView& packet, RepTranslation* out,
                             std::function<void(const std::string&)> sink)
    : p_(packet), out_(out), sink_(std::move(sink)) {}

void RepTranslator::Reply(size_t index, const RepMessage& m) {
  const std::string what = "reply " + std::to_string(index) + " (to \"" + Printable(m.to) +
                           "\", subject \"" + Printable(m.subject) + "\")";
  const AreaRecord* area = AreaOf(p_, m.conference);
  if (area == nullptr) return LeaveOut(what, NoArea(p_, m.conference));
  ReplyDraft d;
  d.to = m.to;
  d.subject = m.subject;
  d.reference = static_cast<int16_t>(m.reference);
  d.kind = m.is_private ? 1 : 0;
  d.text = m.lines;
  std::string error;
  const std::string record = ReplyRecord(*area, d, &error);
  // An empty record is the sign of failure, with the reason in error.
  if (record.empty()) return LeaveOut(what, error);
  if (!Add(what, record)) return;
  // Counted only after Add has taken the record, so the count matches what the sink received.
  ++out_->replies;
}

void RepTranslator::Drop(const std::string& what, int n) {
  const AreaRecord* area = AreaOf(p_, n);
  if (area == nullptr) return LeaveOut(what, NoArea(p_, n));
  // Tested before a record is built, so an area the caller is already out of is reported instead
  // of getting a directive.
  if (area->Status == 1) return LeaveOut(what, "the caller does not take part in that area");
  std::string error;
  const std::string record = UnjoinRecord(*area, &error);
  if (record.empty()) return LeaveOut(what, error);
  if (!Add(what, record)) return;
  ++out_->directives;
}

void RepTranslator::LeaveOut(const std::string& what, const std::string& why) {
  out_->left_out.push_back(what + " left out: " + why);
}

// False means the refusal is already noted in left_out, so callers just return without noting it
// again.
bool RepTranslator::Add(const std::string& what, const std::string& record) {
  const std::string refusal = Refusal(record, p_);
  if (!refusal.empty()) {
    LeaveOut(what, "the door would refuse it: " + refusal);
    return false;
  }
  sink_(record);
  return true;
}

void RepTranslator::Message(size_t index, const RepMessage& m) {
  // A plain QWK reader asks for offline configuration by a message to the door.
  if (AsciiEqualIgnoringCase(m.to, kQwkControlName)) {
    const std::string what = "control message " + std::to_string(index) + " \"" +
                             Printable(m.subject) + "\" for conference " +
                             std::to_string(m.conference);
    if (AsciiEqualIgnoringCase(m.subject, "DROP")) {
      Drop(what, m.conference);
    } else {
      LeaveOut(what, "the door can only drop an area");
    }
    // A message to the control name never becomes a reply, even when its subject is not
    // understood.
    return;
  }
  Reply(index, m);
}

void RepTranslator::TodoorLine(const std::string& line) {
  const std::string what = "TODOOR.EXT line \"" + Printable(line) + "\"";
  const std::vector<std::string> w = Words(line);
  const std::string verb = w.empty() ? "" : AsciiUpper(w[0]);
  // -1 stands for both a missing and an unreadable number, so one n >= 0 test below covers the
  // two.
  const int n = w.size() >= 2 ? Conference(w[1]) : -1;
  if (verb == "DROP" && w.size() == 2 && n >= 0) {
    Drop(what, n);
  } else if (verb == "AREA" && w.size() == 3 && n >= 0 && w[2] == "D") {
    Drop(what, n);
  } else if ((verb == "ADD" || verb == "AREA") && n >= 0) {
    LeaveOut(what, "the door can only drop an area, not join one");
  } else {
    LeaveOut(what, "not an offline configuration line the door knows");
  }
}

RepTranslation TranslateRep(const RepPacket& rep, const PacketView& packet) {
  RepTranslation out;
  // The sink appends to the same out that the translator counts into; both live until the return.
  RepTranslator t(packet, &out, [&out](const std::string& record) { out.records += record; });
  for (size_t i = 0; i < rep.messages.size(); ++i) t.Message(i + 1, rep.messages[i]);
  for (const std::string& line : rep.todoor) t.TodoorLine(line);
  return out;
}

}  // namespace kesto

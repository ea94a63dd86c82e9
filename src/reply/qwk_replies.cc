#include "reply/qwk_replies.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "packet/packet_format.h"
#include "platform/ascii.h"
#include "qwk/qwk_control.h"
#include "qwk/qwk_fields.h"
#include "qwk/rep_reader.h"
#include "reply/reply_record.h"
#include "session/door_session.h"
#include "util/text_file.h"

namespace kesto {

namespace {

// The longest line the import reads whole.
constexpr size_t kBagLineLength = 255;
// The directory line of a reply to a conference that is no area of the caller's: it names
// no directory of the table, and is neither a directive nor an empty record.
constexpr std::string_view kNoArea = "\x02";

// A line as the bag can carry it: nothing in it ends a line or the file, and a text line is
// never the record's end line.
// The line itself where it needs no change (the usual case), otherwise made in *out, whose
// room is kept from line to line.
std::string_view BagLineOf(std::string_view line, std::string* out) {
  line = line.substr(0, kBagLineLength);
  bool plain = line != kReplyEndLine;
  for (size_t i = 0; plain && i < line.size(); ++i) {
    const char c = line[i];
    plain = c != '\r' && c != '\n' && c != '\x1A';
  }
  if (plain) return line;
  out->assign(line);
  for (char& c : *out) {
    if (c == '\r' || c == '\n' || c == '\x1A') c = ' ';
  }
  if (*out == kReplyEndLine) *out += ' ';
  return *out;
}

std::string BagLine(std::string_view line) {
  std::string out;
  return std::string(BagLineOf(line, &out));
}

// The reply file read in large pieces: a reader's packet is read 128 bytes at a time.
class FileSource final : public RepByteSource {
 public:
  explicit FileSource(File& f) : f_(f) {}
  bool Read(uint8_t* buf, size_t n, size_t* got) override {
    *got = 0;
    while (*got < n) {
      if (pos_ == len_) {
        pos_ = len_ = 0;
        if (!f_.ReadAt(at_, buf_, sizeof buf_, &len_).ok()) return false;
        at_ += len_;
        if (len_ == 0) break;
      }
      const size_t take = std::min(n - *got, len_ - pos_);
      std::memcpy(buf + *got, buf_ + pos_, take);
      pos_ += take;
      *got += take;
    }
    return true;
  }

 private:
  File& f_;
  uint64_t at_ = 0;
  uint8_t buf_[64 * 1024];
  size_t pos_ = 0, len_ = 0;
};

// Where the records go: hashed only (the first pass), or also written (the second).
class Records {
 public:
  explicit Records(TextWriter* out) : out_(out) {}
  std::vector<int> areas;  // replied to
  void Line(std::string_view line) {
    hash_ = QwkBagHash(hash_, line);
    hash_ = QwkBagHash(hash_, "\r\n");
    if (out_ != nullptr) Strict(out_->WriteLine(line));
  }
  uint64_t hash() const { return hash_; }

 private:
  TextWriter* out_;
  uint64_t hash_ = kQwkBagHashStart;
};

bool AreaOf(DoorSession& s, int64_t n) { return n >= 1 && n <= s.Areas.AreaCount; }

void Unjoin(DoorSession& s, Records& out, int64_t n) {
  // Not one of the caller's areas, or one the caller does not take: nothing to drop.
  if (!AreaOf(s, n) || s.Areas.AreaPointer[n] == -1) return;
  const std::string whole = s.Areas.Dir[n].str();
  const std::string dir = kUnjoinPrefix.size() + whole.size() <= kBagLineLength
                              ? whole
                              : RevealPath(s.Areas.Record[n].AreaDir.view());
  out.Line(std::string(kUnjoinPrefix) + dir);
  out.Line(BagLine(s.Areas.Record[n].Description.view()));
  out.Line(Decimal(static_cast<int64_t>(s.Areas.PointerRecord[n] & 0xFFFF)));
  out.Line(kReplyEndLine);
}

void Reply(DoorSession& s, Records& out, RepReader& reader, const RepHeader& h) {
  const bool known = AreaOf(s, h.conference);
  if (known) out.areas.push_back(h.conference);
  out.Line(known ? s.Areas.Dir[h.conference].str() : std::string(kNoArea));
  out.Line(BagLine(h.to.empty() ? std::string("ALL") : h.to));
  out.Line(BagLine(h.subject));
  out.Line(Decimal(static_cast<int16_t>(h.reference)));
  out.Line("");  // local mail
  out.Line(std::string(kReplyAreaPrefix) +
           (known ? BagLine(s.Areas.Record[h.conference].Description.view())
                  : "Conference " + Decimal(h.conference)));
  out.Line(h.is_private ? "PRIVATE" : "");
  std::string_view line;
  std::string bag_line;
  while (reader.NextLine(&line)) {
    out.Line(BagLineOf(line, &bag_line));
  }
  out.Line(kReplyEndLine);
}

// One pass over the replies and the offline configuration. False on damaged input.
bool Translate(DoorSession& s, File& msg, uint64_t size, const std::string& todoor,
               Records& out, std::string* problem) {
  FileSource source(msg);
  RepReader reader(source, size, kBagLineLength);
  std::string bbs_id;
  if (!reader.Start(&bbs_id, problem)) return false;
  RepHeader h;
  problem->clear();
  while (reader.NextReply(&h, problem)) {
    if (AsciiEqualIgnoringCase(h.to, kQwkControlName)) {
      // A plain reader's offline configuration: the door can only drop an area.
      if (AsciiEqualIgnoringCase(h.subject, "DROP")) {
        Unjoin(s, out, h.conference);
      } else {
        out.Line("\x01" + BagLine(h.subject));
        out.Line(kReplyEndLine);
      }
      continue;
    }
    Reply(s, out, reader, h);
  }
  if (!problem->empty()) return false;

  TextReader lines;
  if (!todoor.empty() && lines.Open(s.env, todoor).ok()) {
    while (!lines.AtEnd()) {
      std::string line;
      Strict(lines.ReadLine(&line));
      // "DROP n" (QWKE) or "AREA n D" (MultiMail); a join request finds no area to join.
      std::string verb, number, flag;
      size_t at = 0;
      for (std::string* word : {&verb, &number, &flag}) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) break;
        const size_t end = line.find_first_of(" \t", at);
        *word = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? line.size() : end;
      }
      int32_t n = 0;
      if (!ParseDosNumber(number, &n) || number.empty() || number[0] == '$') continue;
      verb = AsciiUpper(verb);
      if ((verb == "DROP" && flag.empty()) || (verb == "AREA" && flag == "D")) {
        Unjoin(s, out, n);
      }
    }
    IgnoreStatus(lines.Close());
  }
  return true;
}

}  // namespace

bool WriteQwkReplies(DoorSession& s, const std::string& msg, const std::string& todoor,
                     const std::string& bag, std::vector<int>* areas, std::string* problem) {
  problem->clear();
  std::unique_ptr<File> f;
  if (!s.env.OpenFile(msg, OpenMode::kRead, &f).ok()) return false;
  uint64_t size = 0;
  if (!f->Size(&size).ok()) return false;
  // One pass: the records follow an identification line of fixed width, which gets the
  // records' hash once they are written. A damaged packet leaves no bag at all.
  IgnoreStatus(s.env.DeleteFile(bag));
  const std::string placeholder = std::string(kBagIdPrefix) + " " + QwkBagId(0);
  {
    TextWriter w;
    Strict(w.Create(s.env, bag));
    Strict(w.WriteLine(placeholder));
    Records written(&w);
    const bool whole = Translate(s, *f, size, todoor, written, problem);
    IgnoreStatus(f->Close());
    Strict(w.Close());
    if (!whole) {
      IgnoreStatus(s.env.DeleteFile(bag));
      if (problem->empty()) *problem = "the reply packet cannot be read";
      return false;
    }
    *areas = written.areas;
    const std::string id = std::string(kBagIdPrefix) + " " + QwkBagId(written.hash());
    std::unique_ptr<File> patch;
    Strict(s.env.OpenFile(bag, OpenMode::kReadWrite, &patch));
    Strict(patch->WriteAt(0, id.data(), id.size()));
    Strict(patch->Close());
  }
  return true;
}

}  // namespace kesto

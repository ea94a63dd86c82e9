#include "reply/reply_import.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "msgbase/message_control_file.h"
#include "msgbase/message_text_writer.h"
#include "packet/packet_format.h"
#include "reply/caller_area.h"
#include "reply/reader_directives.h"
#include "reply/reply_lines.h"
#include "reply/reply_record.h"
#include "session/activity_log.h"
#include "session/door_session.h"
#include "session/door_user_file.h"
#include "terminal/key_input.h"
#include "util/dos_number.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

constexpr std::string_view kEndLine = kReplyEndLine;
constexpr std::string_view kAreaPrefix = kReplyAreaPrefix;
constexpr std::string_view kRdrPrefix = "##RDR";
constexpr char kHalfBlock = '\xDE';
// A text line that begins with this byte ends the message before it in the area's text file.
constexpr char kMarkerByte = '\x18';
// What such a line of a caller's begins with instead: the up arrow that code page 437 shows
// for 18h, so the line still reads as written.
constexpr char kMarkerStandIn = '^';
// A line every few seconds while another node holds the area's lock.
constexpr int64_t kLockNoticeMs = 3000;

// What one bag may add to the board (whole text lines, CR LF included, marker lines not).
struct BagBudget {
  int replies_posted = 0;
  uint64_t text_bytes = 0;
  bool text_full = false;  // a reply was cut for the bag's room
  bool refusal_shown = false;
};

// The line as the area's text file stores it; most lines go as they are. *copy holds a line
// that changes.
std::string_view StoredLine(DoorSession& s, std::string_view line, std::string* copy) {
  const bool rdr = line.starts_with(kRdrPrefix);
  const bool half = !s.KeepHalfBlock && line.find(kHalfBlock) != std::string_view::npos;
  const bool marker = !line.empty() && line[0] == kMarkerByte;
  if (!rdr && !half && !marker) return line;
  copy->assign(line);
  if (rdr) *copy += " #" + s.InstallationName.str();
  if (half) {
    for (char& c : *copy) {
      if (c == kHalfBlock) c = '|';
    }
  }
  // The door's own marker line is the only one a message has.
  if (marker) (*copy)[0] = kMarkerStandIn;
  return *copy;
}

// Takes MESSAGE.CTL's lock for the append, waiting as long as another node holds it and
// telling the caller so. The wait ends otherwise only as the door's every wait ends: the
// caller's line gone, carrier loss, or the board's hang-up or termination signal.
void LockForAppend(DoorSession& s, MessageControlFile& control) {
  int64_t next_notice_ms = kLockNoticeMs;
  Status locked = control.Lock(s.env, [&](int64_t waited_ms) {
    CheckCarrier(s.Terminal);
    if (waited_ms < next_notice_ms) return;
    next_notice_ms += kLockNoticeMs;
    s.WriteLine(s.AnsiYellow.str() + "Another node is posting in this area, waiting... " +
                s.AnsiCyan.str() + Decimal(static_cast<int32_t>(waited_ms / 1000)) +
                s.AnsiYellow.str() + " seconds");
    s.FlushScreen();  // seen before the pause that follows
  });
  // A file system without locks gets the plain unlocked append.
  IgnoreStatus(locked);
}

// Imports one reply whose first line named area_dir. The text is written and the control
// record appended under the file's exclusive lock, so that doors on other nodes never hand
// out the same number or write into another message's slot.
void ImportOneReply(DoorSession& s, const std::string& named_dir, BagBudget& budget) {
  // Record 0 and one append: no scan buffer to allocate for every reply.
  MessageControlFile control(MessageControlRecord::kEncodedLength);
  Status opened = Status::Error(kDosFileNotFound);
  bool file_opened = false;
  const int area = CallerAreaFor(s, named_dir);
  // The area's whole directory from the table: the name in the reply may be the cut form.
  const std::string area_dir = area != 0 ? s.Areas.Dir[area].str() : std::string();
  if (area != 0) opened = control.Open(s.env, area_dir, &file_opened);
  // The file opened but record 0 or its count could not be read: strict, whatever the error.
  if (file_opened && !opened.ok()) StrictFailure(opened);
  if (!opened.ok()) {
    s.WriteLine("\a" + s.AnsiBold.str() + s.AnsiRed.str() +
                "** Message Area No Longer Exists **" + s.AnsiYellow.str());
    SkipReplyRecord(s);
    return;
  }

  // On a shared volume whose client here may measure a stale end, the reply would land on
  // another node's: nothing is written, and the caller and the log say why.
  const std::string hazard = s.env.AppendHazard(area_dir);
  if (!hazard.empty()) {
    s.WriteLine("\a" + s.AnsiBold.str() + s.AnsiRed.str() +
                "** Message Area Cannot Be Posted To Safely: Reply Not Posted **" +
                s.AnsiYellow.str());
    LogLine(s, kLogError, "Reply not posted to " + area_dir + ": " + hazard);
    SkipReplyRecord(s);
    return;
  }

  MessageControlRecord rec = control.RecordZero();
  rec.Killed = 0;
  rec.ReceivedFlags = 0;
  rec.From.Set(s.Caller.Name.view());

  std::string to = ProperName(ReadReplyLine(s));
  rec.To.Set(to);
  std::string to_shown = to.substr(0, 31);

  std::string subject = ReadReplyLine(s);
  rec.Subject.Set(subject);
  std::string subject_shown = subject.substr(0, 31);

  rec.Reference[0] = rec.Reference[1] = rec.Reference[2] = 0;
  rec.Reference[3] = DosNumber16(ReadReplyLine(s));

  std::string net_line = ReadReplyLine(s);
  rec.WeekDay = static_cast<uint8_t>(s.DayOfWeek & 0xFF);
  const NetNode net = NetNodeOf(net_line);
  rec.NetNumber = net.net;
  rec.NodeNumber = net.node;
  rec.Date.Set(s.DateText.view());

  std::string area_name = ReadReplyLine(s).substr(0, 80);
  if (area_name.starts_with(kAreaPrefix)) area_name.erase(0, kAreaPrefix.size());
  rec.Time.Set(s.TimeText.view());

  std::string kind = ReadReplyLine(s);
  rec.Kind = MessageKindOf(kind);

  LockForAppend(s, control);
  int16_t number = 0;
  Strict(control.NextNumber(&number));
  if (control.full()) {
    // The next number would pass 32767 and wrap onto messages the area holds: the reply is
    // refused like one for a missing area, and the rest of the bag goes on.
    s.WriteLine("\a" + s.AnsiBold.str() + s.AnsiRed.str() +
                "** Message Area Is Full: Reply Not Posted **" + s.AnsiYellow.str());
    SkipReplyRecord(s);
    return;
  }

  // The text first, written out whole, then the record that names it: a failure between
  // them leaves a text no record names (the next post of the number cuts it off), never a
  // record without its text. The text file's end is measured here, under the lock.
  MessageTextWriter text;
  Strict(text.Open(s.env, area_dir, number));
  const uint64_t room = std::min<uint64_t>(kMaxReplyTextBytes,
                                           kMaxBagTextBytes - budget.text_bytes);
  uint64_t stored_bytes = 0;
  bool cut = false;
  std::string copy;
  // A reply cut short (no end line before the end of the file) keeps the lines it has.
  while (!s.ReplySlot.AtEnd()) {
    std::string_view line;
    Strict(s.ReplySlot.ReadLineView(&line));
    if (line == kEndLine) break;
    std::string_view stored = StoredLine(s, line, &copy);
    // Whole lines only, so the stored text never passes its room.
    if (stored_bytes + stored.size() + 2 > room) {
      cut = true;
      SkipReplyRecord(s);
      break;
    }
    stored_bytes += stored.size() + 2;
    Strict(text.WriteLine(stored));
  }
  Strict(text.Close());
  Strict(control.AppendAs(&rec, number));
  Strict(control.Close());  // drops the lock
  ++budget.replies_posted;
  budget.text_bytes += stored_bytes;
  if (cut && room < kMaxReplyTextBytes) budget.text_full = true;

  // The reply's lines follow one another with nothing slow between: one write.
  std::string shown = s.AnsiBold.str() + s.AnsiRed.str() + ReplyRule() + "\r\n";
  if (rec.NetNumber != 0) {
    shown += s.AnsiYellow.str() + "Routing Message to GT Net/Node: " + s.AnsiCyan.str() +
             Decimal(rec.NetNumber) + "/" + Decimal(rec.NodeNumber) + "\r\n";
  }
  shown += s.AnsiYellow.str() + "Area: " + s.AnsiCyan.str() + area_name + "\r\n";
  shown += s.AnsiYellow.str() + "  To: " + s.AnsiCyan.str() + to_shown + "\r\n";
  shown += s.AnsiYellow.str() + "Subj: " + s.AnsiCyan.str() + subject_shown + "\r\n";
  if (cut) {
    shown += s.AnsiBold.str() + s.AnsiRed.str() + "** Message too long: text cut at " +
             Decimal(static_cast<int32_t>(stored_bytes)) + " bytes **" + s.AnsiYellow.str() +
             "\r\n";
  }
  s.Write(shown);
  s.FlushScreen();  // seen while the next reply is posted
}

// True when the bag may post no more: the reply that would come next is refused.
bool BudgetSpent(const BagBudget& budget) {
  return budget.replies_posted >= kMaxRepliesPerBag || budget.text_full ||
         budget.text_bytes >= kMaxBagTextBytes;
}

}  // namespace

void ImportReplies(DoorSession& s) {
  std::string first = ReadReplyLine(s);
  if (!IsBagIdLine(first)) Strict(s.ReplySlot.Rewind());
  std::string id = BagIdOf(first);
  static_assert(kKeptBagIdLength == decltype(s.DoorUser.BagId)::kCapacity);
  const std::string kept = KeptBagId(id);
  if (kept == s.DoorUser.BagId.view()) {
    s.WriteLine(s.AnsiBold.str() + s.AnsiRed.str() +
                "Your upload has been identified as a duplicate." + s.AnsiYellow.str());
    return;
  }
  s.DoorUser.BagId = kept;
  WriteDoorUser(s);

  BagBudget budget;
  do {
    std::string line = RevealPath(ReadReplyLine(s));
    const ReplyRecordKind kind = RecordKindOf(line);
    if (kind == ReplyRecordKind::kDirective) {
      RunDirective(s, line);
    } else if (kind == ReplyRecordKind::kEmpty) {
      s.WriteLine(s.AnsiRed.str() + ReplyRule());
      s.WriteLine(s.AnsiYellow.str() + "** There is nothing for me to do with your packet **");
    } else if (BudgetSpent(budget)) {
      // Said once; directives further on still run.
      if (!budget.refusal_shown) {
        s.WriteLine("\a" + s.AnsiBold.str() + s.AnsiRed.str() +
                    "** Too much in one packet: this reply and the ones after it were not "
                    "posted **" +
                    s.AnsiYellow.str());
        budget.refusal_shown = true;
      }
      SkipReplyRecord(s);
    } else {
      ImportOneReply(s, line, budget);
    }
  } while (!s.ReplySlot.AtEnd());

  s.WriteLine(s.AnsiBold.str() + s.AnsiRed.str() + ReplyRule());
}

std::string ProperName(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = i == 0 ? AsciiUpper(out[i]) : AsciiLower(out[i]);
  }
  for (size_t i = 1; i + 1 < out.size(); ++i) {
    char c = out[i];
    char& next = out[i + 1];
    if (c == ' ' || c == '.' || c == '-' || c == '\'') next = AsciiUpper(next);
  }
  return out;
}

}  // namespace kesto

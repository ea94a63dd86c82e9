#include "reply/reply_import.h"

#include <cstdint>
#include <string>

#include "msgbase/message_control_file.h"
#include "msgbase/message_text_writer.h"
#include "packet/packet_format.h"
#include "reply/caller_area.h"
#include "reply/reader_directives.h"
#include "reply/reply_lines.h"
#include "reply/reply_record.h"
#include "session/door_session.h"
#include "session/door_user_file.h"
#include "util/dos_number.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

constexpr std::string_view kEndLine = kReplyEndLine;
constexpr std::string_view kAreaPrefix = kReplyAreaPrefix;
constexpr std::string_view kRdrPrefix = "##RDR";
constexpr char kHalfBlock = '\xDE';

// Writes a text line as the area's text file stores it; most lines go as they are.
Status WriteStoredLine(DoorSession& s, MessageTextWriter& text, std::string_view line) {
  const bool rdr = line.starts_with(kRdrPrefix);
  const bool half = !s.KeepHalfBlock && line.find(kHalfBlock) != std::string_view::npos;
  if (!rdr && !half) return text.WriteLine(line);
  std::string stored(line);
  if (rdr) stored += " #" + s.InstallationName.str();
  if (half) {
    for (char& c : stored) {
      if (c == kHalfBlock) c = '|';
    }
  }
  return text.WriteLine(stored);
}

// Imports one reply whose first line named area_dir. The control record is appended and the
// text written under the file's exclusive lock, so that doors on other nodes never hand out
// the same number or write into another message's slot.
void ImportOneReply(DoorSession& s, const std::string& named_dir) {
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

  // A file system without record locks gets the plain unlocked append.
  IgnoreStatus(control.Lock());
  int16_t number = 0;
  Strict(control.AppendControl(&rec, &number));
  if (control.full()) {
    // The next number would pass 32767 and wrap onto messages the area holds: the reply is
    // refused like one for a missing area, and the rest of the bag goes on.
    s.WriteLine("\a" + s.AnsiBold.str() + s.AnsiRed.str() +
                "** Message Area Is Full: Reply Not Posted **" + s.AnsiYellow.str());
    SkipReplyRecord(s);
    return;
  }

  MessageTextWriter text;
  Strict(text.Open(s.env, area_dir, number));
  // A reply cut short (no end line before the end of the file) keeps the lines it has.
  while (!s.ReplySlot.AtEnd()) {
    std::string_view line;
    Strict(s.ReplySlot.ReadLineView(&line));
    if (line == kEndLine) break;
    Strict(WriteStoredLine(s, text, line));
  }
  Strict(text.Close());
  Strict(control.Close());  // drops the lock

  // The reply's lines follow one another with nothing slow between: one write.
  std::string shown = s.AnsiBold.str() + s.AnsiRed.str() + ReplyRule() + "\r\n";
  if (rec.NetNumber != 0) {
    shown += s.AnsiYellow.str() + "Routing Message to GT Net/Node: " + s.AnsiCyan.str() +
             Decimal(rec.NetNumber) + "/" + Decimal(rec.NodeNumber) + "\r\n";
  }
  shown += s.AnsiYellow.str() + "Area: " + s.AnsiCyan.str() + area_name + "\r\n";
  shown += s.AnsiYellow.str() + "  To: " + s.AnsiCyan.str() + to_shown + "\r\n";
  shown += s.AnsiYellow.str() + "Subj: " + s.AnsiCyan.str() + subject_shown + "\r\n";
  s.Write(shown);
}

}  // namespace

void ImportReplies(DoorSession& s) {
  std::string first = ReadReplyLine(s);
  if (!IsBagIdLine(first)) Strict(s.ReplySlot.Rewind());
  std::string id = BagIdOf(first);
  if (id == s.DoorUser.BagId.view()) {
    s.WriteLine(s.AnsiBold.str() + s.AnsiRed.str() +
                "Your upload has been identified as a duplicate." + s.AnsiYellow.str());
    return;
  }
  s.DoorUser.BagId = id;
  WriteDoorUser(s);

  do {
    std::string line = RevealPath(ReadReplyLine(s));
    const ReplyRecordKind kind = RecordKindOf(line);
    if (kind == ReplyRecordKind::kDirective) {
      RunDirective(s, line);
    } else if (kind == ReplyRecordKind::kEmpty) {
      s.WriteLine(s.AnsiRed.str() + ReplyRule());
      s.WriteLine(s.AnsiYellow.str() + "** There is nothing for me to do with your packet **");
    } else {
      ImportOneReply(s, line);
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

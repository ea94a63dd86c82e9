#include "download/bagging.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "msgbase/message_control_file.h"
#include "msgbase/message_control_record.h"
#include "msgbase/message_text_name.h"
#include "msgbase/message_text_reader.h"
#include "msgbase/received_marks.h"
#include "download/download.h"
#include "download/qwk_bag.h"
#include "session/packet_choice.h"
#include "session/session_packet.h"
#include "packet/packet_format.h"
#include "session/door_session.h"
#include "terminal/key_input.h"
#include "transfer/child_program.h"

namespace kesto {

namespace {

// Counters of one bagging run.
struct BagRun {
  explicit BagRun(DoorSession& session) : s(session), text(session.env) {}
  DoorSession& s;
  MessageTextReader text;
  std::string line_end;
  int32_t per_area = 0;  // MaxPerArea
  int32_t max_k = 0;     // MaxPacketK as a signed 16-bit number
  uint64_t max_records = kMaxPacketRecords;
  uint16_t area_bagged = 0;
  uint16_t total_bagged = 0;
  uint16_t to_you = 0;
  int16_t last_bagged_number = 0;
  // A message would have taken the packet past kMaxPacketRecords.
  bool records_full = false;
  // The QWK packet written beside the door's, for a caller who takes QWK.
  QwkBag* qwk = nullptr;
  int area = 0;  // the area being scanned
};

bool PacketFull(BagRun& run) { return run.records_full || SizeK(run.s) >= run.max_k; }

// Appends m with the text of the message the reader stands at, streamed line by line; false
// when the message would take the packet past its record limit (nothing of it stays). The
// first message of a packet is cut to what fits instead: one larger than a whole packet
// would otherwise stay in front of the caller's mail at every download.
bool AppendMessageText(BagRun& run, const MessageRecord& m) {
  struct ReaderLines final : LineSource {
    ReaderLines(MessageTextReader& r, QwkBag* q) : text(r), qwk(q) {}
    bool Next(std::string_view* line) override {
      if (!text.NextLine(line)) return false;
      // The QWK text takes each line whole, as the message base holds it.
      if (qwk != nullptr) qwk->Line(*line);
      return true;
    }
    MessageTextReader& text;
    QwkBag* qwk;
  } lines(run.text, run.qwk);
  const bool first = run.total_bagged == 0 && run.area_bagged == 0;
  if (run.qwk != nullptr) run.qwk->Begin(run.area, m);
  const bool fitted = AppendMessage(run.s, m, lines, run.line_end, run.max_records,
                                    first ? kCutMessageNote : "");
  if (run.qwk != nullptr) {
    if (fitted) {
      run.qwk->Finish();
    } else {
      run.qwk->Drop();
    }
  }
  return fitted;
}

MessageControlRecord ReadStrict(MessageControlFile& control, int32_t n) {
  MessageControlRecord rec;
  bool found = false;
  Strict(control.ReadControl(n, &rec, &found));
  if (!found) StrictFailure(Status::Error(kDosReadError));
  return rec;
}

std::string AreaName(std::string_view description) {
  std::string name;
  for (char c : description.substr(0, 49)) {
    if (std::string_view("$&%[]~").find(c) == std::string_view::npos) name.push_back(c);
  }
  return name;
}

// start, "..", dots so that both numbers and the dots take ten places when they can, end.
std::string RangeText(int32_t start, int32_t end) {
  std::string a = Decimal(start), b = Decimal(end);
  int dots = 8 - static_cast<int>(a.size() + b.size());
  return a + ".." + std::string(dots > 0 ? dots : 0, '.') + b;
}

// The messages from start of one area; returns the Number of the last control record read.
// end grows past a message not bagged as long as the area has more, and is left where the
// bagging stopped.
int16_t BagRange(BagRun& run, MessageControlFile& control, const std::string& dir, int a,
                 int32_t start, int32_t& end) {
  DoorSession& s = run.s;
  ReceivedMarks marks(s.env, dir);
  const int32_t end_number = control.EndNumber();
  int16_t last_read = 0;
  run.area_bagged = 0;
  int32_t n = start;
  for (;;) {
    MessageControlRecord rec = ReadStrict(control, n);
    last_read = rec.Number;
    MessageRecord m;
    if (MessageEligible(s, rec, &m)) {
      const int16_t number = rec.Number;
      if (!run.text.Holds(dir, number)) {
        Strict(run.text.Close());
        run.text.Open(dir, number);
        std::string digits = Decimal(number);
        s.Write(digits + std::string(digits.size(), '\b'));
        s.FlushScreen();  // the mark shows while the text is read
      }
      if (run.text.is_open() && run.text.Seek(TextSlot(number))) {
        m.Killed = 0;
        m.Number = number;
        m.Subject = ControlFieldText(rec.Subject, 30);
        m.Date = ControlFieldText(rec.Date, 8);
        m.NetNumber = rec.NetNumber;
        m.Time = ControlFieldText(rec.Time, 5);
        m.WeekDay = rec.WeekDay;
        m.NodeNumber = rec.NodeNumber;
        m.Kind = rec.Kind;
        m.ReceivedFlags = rec.ReceivedFlags;
        std::copy(std::begin(rec.Reference), std::end(rec.Reference), std::begin(m.Reference));
        if (!AppendMessageText(run, m)) {
          // The packet is full before this message: it stays new for the next download.
          run.records_full = true;
          break;
        }
        ++run.area_bagged;
        run.last_bagged_number = number;
        const std::string_view name = s.Caller.Name.view();
        if (name == m.To.view()) Strict(marks.Mark(control.Base(), n, rec.ReceivedFlags));
        if (rec.Kind == 1 && name == m.To.view() && name != m.From.view()) ++run.to_you;
      }
    }
    ++n;
    s.Areas.AreaPointer[a] = static_cast<int16_t>(n);
    if (n == end && run.area_bagged != run.per_area && n != end_number) ++end;
    if (n == end || SizeK(s) >= run.max_k) break;
  }
  Strict(marks.Close());
  return last_read;
}

// One area of the table that the caller takes part in (pointer not -1).
void ScanArea(BagRun& run, int a) {
  DoorSession& s = run.s;
  run.area = a;
  const uint16_t k = static_cast<uint16_t>(a);
  AreaRecord area = s.Areas.Record[k];
  area.FirstRecord = static_cast<uint16_t>(RecordCount(s));
  WriteAreaRecord(s, k, area);

  // The whole directory: the packet's field may hold it cut.
  const std::string dir = s.Areas.Dir[k].str();
  MessageControlFile control;
  Strict(control.Open(s.env, dir));
  const int32_t first_number = control.FirstNumber();
  const int32_t end_number = control.EndNumber();

  int16_t& pointer = s.Areas.AreaPointer[a];
  if (pointer < first_number) pointer = static_cast<int16_t>(first_number - 1);
  int32_t p = pointer;
  if (s.DoorUser.BagFirst == 0 && end_number - p > run.per_area) {
    p = end_number - run.per_area - 1;
  }
  MessageRecord scratch;
  for (;;) {
    ++p;
    MessageControlRecord rec;
    bool found = false;
    Strict(control.ReadControl(p, &rec, &found));
    if (!found || MessageEligible(s, rec, &scratch)) break;
  }
  const int32_t start = p;
  pointer = static_cast<int16_t>(start);
  int32_t end = std::min(start + run.per_area, end_number);

  // The texts of one area's line that nothing slow separates go out as one write each.
  std::string text = " \b";
  const std::string name = AreaName(area.Description.view());
  const bool pending = area.AreaTag == '*';
  // Every scanned area starts from nothing bagged, so one that bags nothing is marked so.
  run.area_bagged = 0;
  if (start < end && !pending) {
    text += s.AnsiBold.str() + s.AnsiYellow.str() + name + " : " + s.AnsiCyan.str();
    text += RangeText(start, end);
    text += s.AnsiYellow.str() + " : " + s.AnsiCyan.str();
    s.Write(text);
    int16_t last_read = BagRange(run, control, dir, a, start, end);
    Strict(run.text.Close());
    text = Decimal(run.area_bagged) + s.AnsiYellow.str() + " bagged";
    // The range as it grew: one that reached the area's end leaves nothing to count.
    if (end < end_number) {
      text += s.AnsiRed.str() + " (" + Decimal(end_number - last_read) + ")";
    }
    s.WriteLine(text);
    run.total_bagged = static_cast<uint16_t>(run.total_bagged + run.area_bagged);
  } else {
    Strict(run.text.Close());
    s.WriteLine(text + s.AnsiBold.str() + s.AnsiYellow.str() + name + " : " + s.AnsiRed.str() +
                (pending ? "Access Pending" : "No New Messages"));
  }
  Strict(control.Close());

  area = s.Areas.Record[k];
  if (run.area_bagged == 0) area.LastRead = -1;
  area.EndRecord = static_cast<uint16_t>(RecordCount(s));
  area.PointerBefore = static_cast<int16_t>(start - 1);
  area.LastBagged = run.last_bagged_number;
  WriteAreaRecord(s, k, area);
}

void WriteReport(BagRun& run) {
  DoorSession& s = run.s;
  const std::string bold = s.AnsiBold.str(), yellow = s.AnsiYellow.str();
  const std::string cyan = s.AnsiCyan.str();
  s.WriteLine(" " + yellow);
  if (run.to_you == 1) {
    s.Write(bold + yellow + "There is " + cyan + "1" + yellow + " message ");
  } else {
    s.Write(bold + yellow + "There are " + cyan);
    s.Write(run.to_you == 0 ? std::string("no") : Decimal(run.to_you));
    s.Write(yellow + " messages ");
  }
  s.WriteLine("directly addressed to you.");
  s.WriteLine();
  s.Write("A total of " + cyan);
  s.Write(Decimal(run.total_bagged));
  s.Write(yellow + " messages have been bagged.  ");
  s.Write(cyan);
  s.Write(Decimal(SizeK(s)));
  s.WriteLine("k" + yellow + " uncompressed." + s.AnsiReset.str());
}

void CompleteHeader(BagRun& run) {
  DoorSession& s = run.s;
  PacketHeader h = s.Header;
  h.TotalBagged = run.total_bagged;
  h.ToYouCount = static_cast<uint8_t>(run.to_you);
  if (s.DoorUser.OldPackets == 0) {
    // The newer style carries the background in the high nibble.
    auto add = [](uint8_t& colour, uint8_t background) {
      colour = static_cast<uint8_t>(colour + 16 * background);
    };
    add(h.ColourW, s.Host.WB);
    add(h.ColourD, s.Host.DV);
    add(h.ColourO, s.Host.OB);
    add(h.ColourH, s.Host.HB);
    add(h.ColourText, s.Host.BG);
  }
  WriteHeader(s, h);
  ClosePacket(s);
}

}  // namespace

bool MessageEligible(DoorSession& s, const MessageControlRecord& rec, MessageRecord* m) {
  m->From = ControlFieldText(rec.From, 30);
  m->To = ControlFieldText(rec.To, 30);
  if (rec.Killed == 1) return false;
  if (rec.Kind == 1) {
    const std::string_view name = s.Caller.Name.view();
    return name == m->From.view() || name == m->To.view() || s.Caller.Sysop;
  }
  return true;
}

void BagMessages(DoorSession& s) { BagMessages(s, kMaxPacketRecords); }

void BagMessages(DoorSession& s, uint64_t max_records) {
  // After an upload the caller's archive may have replaced the packet file: it is made
  // anew from memory before messages go into it.
  if (s.ArchiveExpanded) RewritePacket(s);
  BagRun run(s);
  run.max_records = max_records;
  QwkBag qwk(s);
  s.BaggedQwk = QwkChosen(s);
  if (s.BaggedQwk) {
    qwk.Start();
    run.qwk = &qwk;
    // Only QWK goes out: the door's packet keeps its header and area records, and its
    // message records are counted for the limits without being written.
    CountPacketMessagesOnly(s);
  }
  run.per_area = s.DoorUser.MaxPerArea;
  run.max_k = static_cast<int16_t>(s.DoorUser.MaxPacketK);
  run.line_end = s.DoorUser.OldPackets == 1 ? "\r\n" : "\xE3";
  s.Write(s.AnsiBold.str() + s.AnsiYellow.str());

  for (int a = 1; a <= s.Areas.AreaCount; ++a) {
    CheckCarrier(s.Terminal);
    s.FlushScreen();  // the last area's lines are seen while this one is scanned
    Strict(run.text.Close());
    if (s.Areas.AreaPointer[a] != -1) ScanArea(run, a);
    if (PacketFull(run)) break;
  }
  Strict(run.text.Close());

  if (PacketFull(run)) {
    s.WriteLine();
    s.WriteLine(s.AnsiRed.str() + "** Packet has reached maximum set number of kilobytes **");
  }
  if (run.total_bagged == 0) {
    s.WriteLine();
    s.WriteLine(s.AnsiBold.str() + s.AnsiYellow.str() +
                "No new messages available for downloading at this time.");
    s.DownloadState = kDownloadDone;
    s.WriteLine();
    ClosePacket(s);
    return;
  }
  s.TotalBagged = run.total_bagged;
  WriteReport(run);
  CompleteHeader(run);

  CheckCarrier(s.Terminal);
  if (s.BaggedQwk) {
    MakeQwkArchive(s, qwk.Complete());
  } else {
    MakeArchive(s);
  }
  CheckCarrier(s.Terminal);
  SendPacket(s);
}

}  // namespace kesto

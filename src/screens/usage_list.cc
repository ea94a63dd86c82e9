#include "screens/usage_list.h"

#include <cstdint>
#include <string>

#include "session/door_session.h"
#include "session/door_user_record.h"
#include "terminal/key_input.h"
#include "util/repeat.h"

namespace kesto {

namespace {

// Lines on a screen before the More prompt; the heading's two lines count on the first.
constexpr uint8_t kScreenLines = 22;

// Characters from..from+count-1 (1-based) of text, as far as text reaches.
std::string_view Columns(std::string_view text, size_t from, size_t count) {
  if (text.size() < from) return {};
  return text.substr(from - 1, count);
}

// Right-aligned to width with blanks; a longer number is not cut.
std::string PadLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

void WriteHeading(DoorSession& s) {
  const std::string y = s.AnsiYellow.str();
  const std::string r = s.AnsiRed.str();
  s.WriteLine(s.AnsiBold.str() + y + "Date  " + r + "\xB3" + y + " Time  " + r + "\xB3" + y +
              " In " + r + " \xB3 " + y + "Name");
  s.WriteLine(r + Repeat("\xC4", 6) + "\xC5" + Repeat("\xC4", 7) + "\xC5" + Repeat("\xC4", 5) +
              "\xC5" + Repeat("\xC4", 30) + s.AnsiReset.str());
}

void WriteCaller(DoorSession& s, const DoorUserRecord& rec) {
  const bool own = rec.Name.view() == s.Caller.Name.view();
  const std::string mark = own ? s.AnsiBold.str() : std::string();
  const std::string bar_style = s.AnsiBold.str() + s.AnsiRed.str();
  const std::string_view visit = rec.LastVisit.view();
  s.Write(mark + std::string(Columns(visit, 1, 5)) + bar_style + " \xB3 " + s.AnsiReset.str());
  s.Write(mark + std::string(Columns(visit, 7, 5)) + bar_style + " \xB3 " + s.AnsiReset.str());
  s.Write(mark + PadLeft(Decimal(rec.Visits), 3) + " " + bar_style + "\xB3 " + s.AnsiReset.str());
  s.WriteLine(mark + rec.Name.str());
  if (own) s.Write(s.AnsiReset);
}

}  // namespace

void UsageList(DoorSession& s) {
  WriteHeading(s);

  // The prime record is read straight from the file so that the listing starts from what is
  // on disk now, not from records buffered earlier: other nodes add and change callers.
  uint8_t raw[DoorUserRecord::kEncodedLength];
  bool found = false;
  Strict(s.DoorUserFile.ReadFresh(0, raw, &found));
  uint8_t lines = 2;
  DoorUserRecord rec;  // the listing's own record: DoorUser stays as it is
  for (uint64_t index = 1;; ++index) {
    Strict(s.DoorUserFile.Read(index, raw, &found));
    if (!found) break;
    ++lines;
    rec.Decode(raw);
    WriteCaller(s, rec);
    if (lines > kScreenLines) {
      bool more = AskMore(s.Terminal);
      lines = 0;
      if (!more) break;
    }
  }
  s.WriteLine();
}

}  // namespace kesto

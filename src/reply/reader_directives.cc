#include "reply/reader_directives.h"

#include <cstdint>
#include <string>

#include "msgbase/caller_pointers.h"
#include "reply/caller_area.h"
#include "reply/reply_lines.h"
#include "reply/reply_record.h"
#include "session/door_session.h"
#include "util/dos_number.h"

namespace kesto {

namespace {

constexpr std::string_view kUnjoin = kUnjoinPrefix;

// Leaves the caller's area. Every failure leaves the run going: the caller only misses the
// "." or sees the mismatch.
void Unjoin(DoorSession& s, const std::string& area_dir, uint64_t index) {
  UnjoinResult result;
  IgnoreStatus(UnjoinCallerArea(s.env, area_dir, index, s.HostUserNumber, &result));
  if (result.dropped) s.WriteLine(".");
  if (result.no_index_entry) s.Write(s.AnsiRed.str() + "Hash Code Mismatch.");
}

}  // namespace

void RunDirective(DoorSession& s, std::string_view first_line) {
  if (!IsUnjoinLine(first_line)) {
    s.WriteLine(s.AnsiBold.str() + s.AnsiRed.str() + "\a** Unknown Reader Directive **" +
                s.AnsiYellow.str());
    SkipReplyRecord(s);
    return;
  }

  std::string area_name = ReadReplyLine(s);
  s.WriteLine(s.AnsiRed.str() + ReplyRule() + s.AnsiYellow.str());
  s.Write("Unjoining " + s.AnsiCyan.str() + area_name + s.AnsiYellow.str());
  std::string named_dir(first_line.substr(kUnjoin.size()));
  // The packet's record number field holds 16 bits; the table holds the whole number.
  uint16_t named_index = static_cast<uint16_t>(DosNumber32(ReadReplyLine(s)));
  const int area = CallerAreaFor(s, named_dir);
  if (area != 0) {
    const uint64_t found = s.Areas.PointerRecord[area];
    const uint64_t index = (found & 0xFFFF) == named_index ? found : named_index;
    Unjoin(s, s.Areas.Dir[area].str(), index);
  }
  ReadReplyLine(s);  // the record's end line
}

}  // namespace kesto

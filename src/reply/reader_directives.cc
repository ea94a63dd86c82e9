#include "reply/reader_directives.h"

#include <cstdint>
#include <string>

#include "msgbase/area_pointer_record.h"
#include "reply/caller_area.h"
#include "reply/reply_record.h"
#include "session/door_session.h"
#include "util/dos_number.h"
#include "util/record_file.h"

namespace kesto {

namespace {

constexpr std::string_view kUnjoin = kUnjoinPrefix;
constexpr std::string_view kEndLine = kReplyEndLine;

std::string ReadReplyLine(DoorSession& s) {
  std::string line;
  Strict(s.ReplySlot.ReadLine(&line));
  return line;
}

// Marks the caller's pointer record `index` of area_dir dropped, and its USER_MSG.IDX entry.
// Every failure leaves the run going: the caller only misses the "." or sees the mismatch.
// A record that is not the caller's, or lies beyond the end of USER_MSG.CTL, changes nothing.
Status Unjoin(DoorSession& s, const std::string& area_dir, uint32_t index) {
  RecordFile pointers(AreaPointerRecord::kEncodedLength);
  RecordFile entries(PointerIndexRecord::kEncodedLength);
  Status st = pointers.Open(s.env, area_dir + "\\USER_MSG.CTL", OpenMode::kReadWrite);
  if (!st.ok()) return st;
  st = entries.Open(s.env, area_dir + "\\USER_MSG.IDX", OpenMode::kReadWrite);
  if (!st.ok()) return st;

  uint8_t raw[AreaPointerRecord::kEncodedLength];
  bool found = false;
  st = pointers.ReadFresh(index, raw, &found);
  if (!st.ok() || !found) return st;
  AreaPointerRecord rec;
  rec.Decode(raw);
  if (rec.Owner != s.HostUserNumber) return Status::Ok();
  rec.Dropped = 1;
  rec.Encode(raw);
  st = pointers.Write(index, raw);
  if (st.ok()) st = pointers.Close();
  if (!st.ok()) return st;

  s.WriteLine(".");

  uint8_t entry_raw[PointerIndexRecord::kEncodedLength];
  for (uint32_t i = 1;; ++i) {
    st = entries.Read(i, entry_raw, &found);
    if (!st.ok()) return st;
    if (!found) break;
    PointerIndexRecord entry;
    entry.Decode(entry_raw);
    if (entry.HashCode != rec.HashCode) continue;
    entry.Dropped = 1;
    entry.Encode(entry_raw);
    st = entries.Write(i, entry_raw);
    if (st.ok()) st = entries.Close();
    return st;
  }
  s.Write(s.AnsiRed.str() + "Hash Code Mismatch.");
  return entries.Close();
}

}  // namespace

void RunDirective(DoorSession& s, std::string_view first_line) {
  if (!IsUnjoinLine(first_line)) {
    s.WriteLine(s.AnsiBold.str() + s.AnsiRed.str() + "\a** Unknown Reader Directive **" +
                s.AnsiYellow.str());
    while (!s.ReplySlot.AtEnd()) {
      if (ReadReplyLine(s) == kEndLine) break;
    }
    return;
  }

  std::string area_name = ReadReplyLine(s);
  s.WriteLine(s.AnsiRed.str() + std::string(58, '\xC4') + s.AnsiYellow.str());
  s.Write("Unjoining " + s.AnsiCyan.str() + area_name + s.AnsiYellow.str());
  std::string named_dir(first_line.substr(kUnjoin.size()));
  // The packet's record number field holds 16 bits; the table holds the whole number.
  uint16_t named_index = static_cast<uint16_t>(DosNumber32(ReadReplyLine(s)));
  const int area = CallerAreaFor(s, named_dir);
  if (area != 0) {
    const uint32_t found = s.Areas.PointerRecord[area];
    const uint32_t index = (found & 0xFFFF) == named_index ? found : named_index;
    Unjoin(s, s.Areas.Dir[area].str(), index);  // failures are cleared
  }
  ReadReplyLine(s);  // the record's end line
}

}  // namespace kesto

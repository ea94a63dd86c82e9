/*
 * Turns the area list into the session's area table and the packet's area records. BuildAreaTable
 * reads a line at a time from the shared TextSlot, has ParseAreaListLine judge it against the
 * caller's level, and keeps an area only when its caller pointer opens. A kept area goes both into
 * s.Areas, which bagging scans later, and into the packet file. The caller's level,
 * ConcealAreaPaths and a zeroed AreaCount must be in place beforehand.
 */
#include "door/area_table.h"

#include <string>

#include "msgbase/caller_pointers.h"
#include "session/session_packet.h"
#include "packet/packet_format.h"
#include "session/door_session.h"
#include "terminal/key_input.h"

namespace kesto {

namespace {

// The header counts areas in one byte; areas past this many are not offered.
constexpr uint16_t kMaxAreas = 255;

}  // namespace

AreaListLine ParseAreaListLine(std::string_view text, char caller_level) {
  AreaListLine out;
  std::string line(text);
  if (line.empty() || line[0] == ' ') return out;
  if (line[0] == '*' || line[0] == '=') line.erase(0, 1);
  if (line.empty()) return out;
  // Letters compare by byte value: a caller of level C is offered lines marked C or later, but not
  // those marked A or B.
  if (static_cast<uint8_t>(caller_level) > static_cast<uint8_t>(line[0])) return out;

  out.kind = AreaListLine::kMalformed;
  size_t colon = line.find(':');
  // Positions count from 1 here: the tag stands two places before the first colon.
  if (colon == std::string::npos || colon + 1 < 3) return out;
  char tag = line[colon - 2];
  line.erase(0, colon - 2 + 1);

  size_t blank = line.find(' ');
  if (blank == std::string::npos) return out;
  std::string dir = line.substr(0, blank);
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  line.erase(0, blank + 1);
  size_t text_at = line.find_first_not_of(' ');
  out.kind = AreaListLine::kArea;
  out.tag = tag;
  out.dir = dir;
  out.description = text_at == std::string::npos ? std::string() : line.substr(text_at);
  return out;
}

void BuildAreaTable(DoorSession& s) {
  TextReader& dir = s.TextSlot;
  std::string line;
  do {
    s.Write(s.AnsiRed);
    Strict(dir.ReadLine(&line));
    // In a do-while loop, continue goes to the AtEnd test, so lines past the limit are still read,
    // then dropped.
    if (s.Areas.AreaCount >= kMaxAreas) continue;
    AreaListLine area = ParseAreaListLine(line, s.Caller.Level);
    if (area.kind == AreaListLine::kNotOffered) continue;

    CheckCarrier(s.Terminal);
    s.Write("\xDB\b");
    s.FlushScreen();  // the mark shows while the area's pointers are read
    if (area.kind == AreaListLine::kMalformed) {
      s.Write(" \b");
      continue;
    }

    CallerPointer pointer;
    Strict(FindCallerPointer(s.env, area.dir, s.HostUserNumber, &pointer));
    s.Write(" \b");
    if (!pointer.opened) continue;

    AreaRecord rec;
    rec.Description = area.description;
    // Only the packet's copy of the path is concealed; s.Areas.Dir below keeps the real one, which
    // bagging opens.
    rec.AreaDir = s.ConcealAreaPaths ? ConcealPath(area.dir) : area.dir;
    rec.PointerRecord = static_cast<uint16_t>(pointer.index);  // the field holds 16 bits
    rec.LastRead = pointer.last_read;
    rec.Status = pointer.last_read == -1 ? 1 : 0;
    rec.AreaTag = static_cast<uint8_t>(area.tag);
    if (pointer.access_pending) {
      rec.Status = 2;
      rec.AreaTag = '*';
    }
    // The count goes up before the slots are filled, so areas are numbered from 1, as BagMessages'
    // loop expects. A stored pointer of -1 makes that loop pass the area over.
    s.Areas.AreaCount = static_cast<uint16_t>(s.Areas.AreaCount + 1);
    s.Areas.AreaPointer[s.Areas.AreaCount] = pointer.last_read;
    s.Areas.Dir[s.Areas.AreaCount] = area.dir;
    s.Areas.PointerRecord[s.Areas.AreaCount] = pointer.index;
    AppendAreaRecord(s, rec);
  } while (!dir.AtEnd());
}

}  // namespace kesto

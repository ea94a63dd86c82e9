#include "door/area_table.h"

#include <string>

#include "msgbase/caller_pointers.h"
#include "session/session_packet.h"
#include "packet/packet_format.h"
#include "session/door_session.h"
#include "session/key_input.h"

namespace kesto {

namespace {

// The header counts areas in one byte; areas past this many are not offered.
constexpr uint16_t kMaxAreas = 255;

}  // namespace

void BuildAreaTable(DoorSession& s) {
  TextReader& dir = s.TextSlot;
  std::string line;
  do {
    s.Write(s.AnsiRed);
    Strict(dir.ReadLine(&line));
    s.InputBuffer = line;
    if (s.Areas.AreaCount >= kMaxAreas) continue;
    if (line.empty() || line[0] == ' ') continue;
    if (line[0] == '*' || line[0] == '=') line.erase(0, 1);
    if (line.empty()) continue;
    if (static_cast<uint8_t>(s.Caller.Level) > static_cast<uint8_t>(line[0])) continue;

    CheckCarrier(s);
    s.Write("\xDB\b");

    size_t colon = line.find(':');
    // Positions count from 1 here: the tag stands two places before the first colon.
    if (colon == std::string::npos || colon + 1 < 3) {
      s.Write(" \b");
      continue;
    }
    char tag = line[colon - 2];
    line.erase(0, colon - 2 + 1);

    size_t blank = line.find(' ');
    if (blank == std::string::npos) {
      s.Write(" \b");
      continue;
    }
    // The directory as written, without a trailing "\": the form the packet carries and the
    // replies name the area by.
    std::string area_dir = line.substr(0, blank);
    if (!area_dir.empty() && area_dir.back() == '\\') area_dir.pop_back();
    line.erase(0, blank + 1);
    size_t text = line.find_first_not_of(' ');
    std::string description = text == std::string::npos ? std::string() : line.substr(text);

    CallerPointer pointer;
    Strict(FindCallerPointer(s.env, area_dir, s.HostUserNumber, &pointer));
    s.Write(" \b");
    if (!pointer.opened) continue;

    AreaRecord rec;
    rec.Description = description;
    rec.AreaDir = s.ConcealAreaPaths ? ConcealPath(area_dir) : area_dir;
    rec.PointerRecord = static_cast<uint16_t>(pointer.index);  // the field holds 16 bits
    rec.LastRead = pointer.last_read;
    rec.Status = pointer.last_read == -1 ? 1 : 0;
    rec.AreaTag = static_cast<uint8_t>(tag);
    if (pointer.access_pending) {
      rec.Status = 2;
      rec.AreaTag = '*';
    }
    s.Areas.AreaCount = static_cast<uint16_t>(s.Areas.AreaCount + 1);
    s.Areas.AreaPointer[s.Areas.AreaCount] = pointer.last_read;
    s.Areas.Dir[s.Areas.AreaCount] = area_dir;
    s.Areas.PointerRecord[s.Areas.AreaCount] = pointer.index;
    AppendAreaRecord(s, rec);
  } while (!dir.AtEnd());
}

}  // namespace kesto

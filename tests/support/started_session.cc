/*
 * Copies the values a test names into a DoorSession and, when areas are given, builds its packet:
 * create it, append the records while filling the area table, then write the header again with the
 * final count. Empty strings and unset colours leave the session's own values; sysop is assigned
 * either way.
 */
#include "support/started_session.h"

#include "session/session_packet.h"

namespace kesto {

Colours AnsiColours() { return {"\x1b[1m", "\x1b[0m", "\x1b[33m", "\x1b[36m", "\x1b[31m"}; }

void StartedSession::Apply(DoorSession& s) const {
  if (colours) {
    s.AnsiEnabled = true;
    s.AnsiBold = colours->bold;
    s.AnsiReset = colours->reset;
    s.AnsiYellow = colours->yellow;
    s.AnsiCyan = colours->cyan;
    s.AnsiRed = colours->red;
  }
  if (!home_dir.empty()) s.HomeDir = home_dir;
  if (!alt_dir.empty()) s.Host.AltDir = alt_dir;
  if (!work_dir.empty()) s.WorkDir = work_dir;
  if (!packet_name.empty()) s.Door.PacketName = packet_name;
  if (!caller_name.empty()) s.Caller.Name = caller_name;
  if (!connect_text.empty()) s.Caller.ConnectText = connect_text;
  s.Caller.Sysop = sysop;
  if (!areas) return;
  CreatePacket(s);
  for (const AreaRecord& r : *areas) {
    // Slots start at 1: from a count of 0, the first record goes into slot 1.
    const uint16_t k = static_cast<uint16_t>(s.Areas.AreaCount + 1);
    s.Areas.AreaCount = k;
    s.Areas.Dir[k] = RevealPath(r.AreaDir.view());
    s.Areas.PointerRecord[k] = r.PointerRecord;
    s.Areas.AreaPointer[k] = r.LastRead;
    AppendAreaRecord(s, r);
  }
  s.Header.AreaCount = static_cast<uint8_t>(s.Areas.AreaCount);
  WriteHeader(s, s.Header);
}

}  // namespace kesto

// What the board tells the door at start-up: its configuration files and the caller's line of
// the drop file, as plain values.
#pragma once

#include <cstdint>

#include "util/counted_string.h"

namespace kesto {

// Settings from GT.CNF.
struct HostConfig {
  CountedString<20> ComPortText;  // CM as written
  uint16_t ComPort = 0;           // CM as a number: 1..4 select a port, anything else none
  uint8_t WB = 0, WF = 0;
  uint8_t DV = 0, DU = 0;
  uint8_t HB = 0, HF = 0;
  uint8_t OB = 0, OF = 0;
  uint8_t BG = 0, FG = 0;
  CountedString<80> AltDir;            // BB, with a trailing "\"; empty when GT.CNF has no BB
  CountedString<80> LocalDownloadDir;  // TP
  CountedString<80> LocalUploadDir;    // UP
  CountedString<80> NodeName;          // LN, or "NUL"
  CountedString<80> UserCtlDir;        // LR
  CountedString<80> SysopName;         // SN: named in a QWK packet's CONTROL.DAT
};

// Settings from KESTO.CNF.
struct DoorConfig {
  CountedString<20> PacketName;
  CountedString<31> BoardName;
  uint16_t MaxPerArea = 0;
  int32_t MinFreeK = 0;
  // Line 5: the board's QWK ID, 1 to 8 letters and digits in upper case; empty when the
  // line is missing or holds no such ID, and then the door offers no QWK packets.
  CountedString<8> QwkId;
};

// The caller, from the first line of GTUSER.BBS.
struct CallerInfo {
  char Level = 0;
  CountedString<31> Name;
  bool Sysop = false;
  CountedString<20> ConnectText;
  CountedString<20> PortSpeedText;
  uint16_t ConnectSpeed = 0;
  uint16_t PortSpeed = 0;
  int16_t TimeAllowed = 0;
  int16_t LogonMinutes = 0;
};

}  // namespace kesto

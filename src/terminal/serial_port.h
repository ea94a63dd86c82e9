// The four modem accesses the door makes beside the standard streams. The COM port number
// from GT.CNF selects a port; 0 or anything outside 1..4 means no port, and then every
// operation does nothing and every read yields 0 or false.
#pragma once

#include <cstdint>

#include "platform/line.h"

namespace kesto {

// Base addresses of COM1..COM4 (index 0: no port). On this host a configured port is the
// caller's line itself; the table names which ports count as present.
inline constexpr uint16_t kComPortBase[5] = {0, 0x03F8, 0x02F8, 0x03E8, 0x02E8};

// The configured port over the caller's line; cheap to make for each access.
class SerialPort {
 public:
  SerialPort(Line& line, uint16_t com_port) : line_(line), com_port_(com_port) {}

  bool Present() const;
  bool CarrierDetected();
  void SetDtr(bool on);
  uint8_t PeekReceivedByte();
  void SendByteDirect(uint8_t b);

 private:
  Line& line_;
  uint16_t com_port_;
};

}  // namespace kesto

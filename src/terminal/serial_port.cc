#include "terminal/serial_port.h"

#include "session/door_session.h"

namespace kesto {

// On this host a configured port (CM 1..4) is the caller's line itself; the line knows how to
// see its carrier and drop its DTR (serial terminal, socket or other).
bool PortPresent(const DoorSession& s) {
  return s.Host.ComPort >= 1 && s.Host.ComPort <= 4 && kComPortBase[s.Host.ComPort] != 0;
}

bool CarrierDetected(DoorSession& s) {
  if (!PortPresent(s)) return false;
  return s.line.CarrierDetected();
}

void SetDtr(DoorSession& s, bool on) {
  if (PortPresent(s)) s.line.SetDtr(on);
}

uint8_t PeekReceivedByte(DoorSession& s) {
  if (!PortPresent(s)) return 0;
  return s.line.LastArrivedByte();
}

void SendByteDirect(DoorSession& s, uint8_t b) {
  if (PortPresent(s)) s.line.SendByteDirect(b);
}

}  // namespace kesto

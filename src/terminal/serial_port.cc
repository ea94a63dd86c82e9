#include "terminal/serial_port.h"

namespace kesto {

// On this host a configured port (CM 1..4) is the caller's line itself; the line knows how to
// see its carrier and drop its DTR (serial terminal, socket or other).
bool SerialPort::Present() const {
  return com_port_ >= 1 && com_port_ <= 4 && kComPortBase[com_port_] != 0;
}

bool SerialPort::CarrierDetected() {
  if (!Present()) return false;
  return line_.CarrierDetected();
}

void SerialPort::SetDtr(bool on) {
  if (Present()) line_.SetDtr(on);
}

uint8_t SerialPort::PeekReceivedByte() {
  if (!Present()) return 0;
  return line_.LastArrivedByte();
}

void SerialPort::SendByteDirect(uint8_t b) {
  if (Present()) line_.SendByteDirect(b);
}

}  // namespace kesto

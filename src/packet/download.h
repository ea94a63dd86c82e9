// The download of the compressed packet and the pointer update after a delivery.
#pragma once

#include <cstdint>

namespace kesto {

class DoorSession;

void SendPacket(DoorSession& s);
void ShowPacketEstimate(DoorSession& s, uint64_t size);
void HangUpCountdown(DoorSession& s);

}  // namespace kesto

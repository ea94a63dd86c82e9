// The download of the compressed packet and the pointer update after a delivery.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

class DoorSession;

// Compresses the closed PacketName.MSG into PacketName.RDR with PKZIP. An old archive is
// removed first, so a PKZIP that writes nothing leaves no archive to send; both files are
// stamped afterwards as the door's own.
void MakeArchive(DoorSession& s);
// The same for a QWK packet: its members, written by the bagging run, into ID.QWK.
void MakeQwkArchive(DoorSession& s, const std::vector<std::string>& members);
void SendPacket(DoorSession& s);
void ShowPacketEstimate(DoorSession& s, uint64_t size);
void HangUpCountdown(DoorSession& s);

}  // namespace kesto

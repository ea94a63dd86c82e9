// Running outside programs as children, the protocol table and the transfer banner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

class DoorSession;

enum class TransferDirection { kDownload, kUpload };

// Starts program (a DOS path) with the argument text and waits for it; returns the start
// error code (0 = the program ran). The child's own exit code is not looked at. Held-back
// file writes are flushed first.
uint16_t RunProgram(DoorSession& s, std::string_view program, std::string_view arguments);

// Writes the protocol's name for DoorUser.Protocol and sets ProtocolLetters; an unknown
// letter writes nothing and keeps the letters.
void ShowProtocol(DoorSession& s);
// file: the packet's name on the line; empty for the door's own (PacketName.RDR or .PCK).
void ShowTransferBanner(DoorSession& s, TransferDirection direction,
                        std::string_view file = {});
// "CON port " ... D + ProtocolLetters + " " + file.
std::string TransferArguments(DoorSession& s, std::string_view d, std::string_view file);

void BeginTransfer(DoorSession& s);
// Runs the protocol driver DszPath with the tail and returns its 16-bit exit status; a driver
// that cannot be started counts as failed with its start error code as status.
uint16_t RunProtocolDriver(DoorSession& s, const std::string& tail);
// Judges the driver's exit status; a non-zero status is a fatal error (never returns then).
void EndTransfer(DoorSession& s, uint16_t exit_status);

}  // namespace kesto

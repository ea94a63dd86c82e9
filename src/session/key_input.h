// Key input, the carrier watch and the door's one line editor (with sysop chat).
#pragma once

#include <cstdint>
#include <string>

namespace kesto {

class DoorSession;

// Waits for the next key. When the line is gone (end of input, hang-up or termination signal)
// the run ends as on carrier loss.
uint8_t ReadKey(DoorSession& s);

// Returns while the caller is connected; otherwise writes the carrier-loss text and runs the
// shutdown (never returns).
void CheckCarrier(DoorSession& s);

// Reads one line of at most max_length characters, upper-cased, ended by CR or by the end of
// a chat. Echoes as typed.
std::string InputLine(DoorSession& s, uint8_t max_length);

// The prompt convention: InputLine's result goes into InputBuffer; an empty answer leaves the
// preset first character in place (length 0).
void InputLineToBuffer(DoorSession& s, uint8_t max_length);

// The More prompt of a long listing; an empty answer is a yes. True when the caller wants
// the listing to go on.
bool AskMore(DoorSession& s);

// Waits for one whole line of ordinary line-buffered input and discards it (no chat key, no
// carrier check). A line that is gone ends the run as on carrier loss.
void DiscardInputLine(DoorSession& s);

// The carrier-loss path: message, exit mode "Q", shutdown. Never returns.
[[noreturn]] void CarrierLost(DoorSession& s);

}  // namespace kesto

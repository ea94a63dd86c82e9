// Key input, the carrier watch and the door's one line editor (with sysop chat).
#pragma once

#include <cstdint>
#include <string>

namespace kesto {

class CallerTerminal;

// Runs the before-key-wait hook and waits for the next key. When the line is gone (end of
// input, hang-up or termination signal) the carrier-loss hook runs.
uint8_t ReadKey(CallerTerminal& t);

// Returns while the caller is connected; otherwise runs the carrier-loss hook (never
// returns).
void CheckCarrier(CallerTerminal& t);

// Reads one line of at most max_length characters, upper-cased, ended by CR or by the end of
// a chat. Echoes as typed.
std::string InputLine(CallerTerminal& t, uint8_t max_length);

// The prompt convention: InputLine's result goes into InputBuffer; an empty answer leaves the
// preset first character in place (length 0).
void InputLineToBuffer(CallerTerminal& t, uint8_t max_length);

// The More prompt of a long listing; an empty answer is a yes. True when the caller wants
// the listing to go on.
bool AskMore(CallerTerminal& t);

// Waits for one whole line of ordinary line-buffered input and discards it (no chat key, no
// carrier check). A line that is gone runs the carrier-loss hook.
void DiscardInputLine(CallerTerminal& t);

}  // namespace kesto

// Shutdown ends every run. The first character of InputBuffer decides: "Q" returns the caller
// to the BBS, anything else hangs up.
#pragma once

namespace kesto {

class DoorSession;

// Never returns: unwinds to RunDoor with exit status 0 (strict failures on the way end with
// their DOS error number instead).
[[noreturn]] void Shutdown(DoorSession& s);

// The carrier-loss path: message, exit mode "Q", shutdown. Never returns.
[[noreturn]] void CarrierLost(DoorSession& s);

}  // namespace kesto

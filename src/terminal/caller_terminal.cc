#include "terminal/caller_terminal.h"

#include <exception>

namespace kesto {

void CallerTerminal::CarrierLost() {
  LostCarrier();
  // A hook that returns would let key input run on a line that is gone.
  std::terminate();
}

}  // namespace kesto

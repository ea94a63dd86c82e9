/*
 * Sleeps the calling thread; zero or a negative time returns at once.
 */
#include "platform/idle.h"

#include <chrono>
#include <thread>

namespace kesto {

void IdleBriefly(int milliseconds) {
  if (milliseconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace kesto

// What a test host does in place of starting a child program: the program, its command tail,
// and the exit status it leaves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/status.h"

namespace kesto {

using ChildRunner = std::function<Status(const std::string& program, const std::string& tail,
                                         uint16_t* exit_status)>;

}  // namespace kesto

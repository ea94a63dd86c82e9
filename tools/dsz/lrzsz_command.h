// The lrzsz command line that carries out a request. lrzsz is one sender (sz) and one
// receiver (rz); the protocol is chosen by option, so only those two names are looked up.
#pragma once

#include <string>
#include <vector>

#include "dsz/dsz_request.h"

namespace kesto {

struct LrzszCommand {
  std::string program;            // "sz" or "rz"
  std::vector<std::string> args;  // options, then for a send the file's plain name
};

// For a send, name is the plain name of the file as it lies in the directory lrzsz runs in;
// for a receive it is the name an XMODEM receive writes (the receiver is never told one).
LrzszCommand LrzszCommandFor(const DszRequest& request, const std::string& name);

}  // namespace kesto

// A Zmodem receive with lrzsz's rz behind a relay: the driver carries the bytes between the
// caller's line (standard input and output) and rz, and watches rz's side for the end of the
// session. So two things the line can do to the closing handshake cost nothing:
//  - a sender on a pseudo-terminal (sz run by minicom, say) flushes the terminal as it exits
//    and loses its final "OO"; rz would wait 3 x 10 seconds for it. Once rz has answered the
//    sender's ZFIN, the relay waits kOverAndOutMs for the "OO" and then gives rz one itself.
//  - a hang-up in that handshake makes rz fail (exit 141, SIGPIPE, as it writes its ZFIN
//    again) although every file had arrived whole: the relay reports that the session ended.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kesto {

constexpr int kOverAndOutMs = 1000;

struct RelayedResult {
  int exit_code = -1;          // rz's exit code; -1 when it could not be started
  int signal = 0;              // the signal that ended rz, or 0
  bool session_ended = false;  // rz answered the sender's ZFIN: what arrived is whole
};

// Runs program (rz) with args in folder, its standard input and output on the relay. A
// hang-up or termination signal reaching the driver is passed on to rz as SIGTERM.
RelayedResult RunRelayedReceive(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& folder);

// The same for a Zmodem send with sz, which then never works the caller's terminal itself.
// With sz on an ssh caller's pseudo-terminal, the caller's rz was often left in its closing
// handshake, took the door's next screen for line noise and answered it with its ZFIN again
// (text on the caller's screen, keys for the door). session_ended: the caller's receiver
// answered sz's ZFIN.
RelayedResult RunRelayedSend(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& folder);

}  // namespace kesto

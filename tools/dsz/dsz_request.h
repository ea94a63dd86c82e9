// The command tail the door gives its protocol driver, as a request:
//   CON port <p> speed <s> estimate 0 <ps> ha <bo|slow> s<letters> FILE   (send FILE)
//   CON port <p> speed <s> estimate 0 <ps> ha <bo|slow> r<letters> FILE   (receive)
// with letters x, x -k, b, z, z -m, b -g to send and x, c, b, z, z -m, b -g to receive.
#pragma once

#include <string>
#include <vector>

namespace kesto {

enum class DszDirection { kSend, kReceive };

enum class DszProtocol {
  kXmodem,      // x: 128-byte blocks, checksum on a receive
  kXmodemCrc,   // c (receive only): CRC-16
  kXmodem1k,    // x -k (send only): 1024-byte blocks
  kYmodemBatch, // b
  kYmodemG,     // b -g
  kZmodem,      // z, z -m
};

struct DszRequest {
  DszDirection direction = DszDirection::kSend;
  DszProtocol protocol = DszProtocol::kZmodem;
  std::string file;  // the file to send; for a receive the name of a single-file upload
};

// Parses the arguments after the program name: the last is the file, before it the command
// with its option. The port, speed, estimate and handshake settings before them are not
// used: the line is standard input and output, and lrzsz paces itself. False, with *error
// set, for an unknown command.
bool ParseDszRequest(const std::vector<std::string>& args, DszRequest* request,
                     std::string* error);

}  // namespace kesto

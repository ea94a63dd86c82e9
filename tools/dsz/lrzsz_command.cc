#include "dsz/lrzsz_command.h"

namespace kesto {

// Protocols are chosen with the long options: this lrzsz lacks some of the short ones.
// Every run is quiet (-q): lrzsz writes progress only to standard error anyway, and nothing
// of it is wanted on the caller's line or in the board's log.
//
// Sending: -u makes sz remove the file it was given once the receiver has it all, and only
// then; a file the receiver skipped, or a transfer that failed, leaves it in place (sz exits
// 0 after a skip). The driver hands sz a link to the packet, so the link still being there
// afterwards is how a transfer that did not deliver is told apart.
//   x      XMODEM, 128-byte blocks; checksum or CRC as the receiver asks.
//   x -k   XMODEM-1K (-k): 1024-byte blocks.
//   b      YMODEM batch with 1024-byte blocks (-k), file name and length in block 0.
//   b -g   the same sender: sz streams without waiting for acknowledgements (YMODEM-G)
//          whenever the receiver asks for it with "G", which a YMODEM-G receiver does.
//   z      ZMODEM. "-m" has no lrzsz counterpart and is ZMODEM as well.
//
// Receiving: rz runs in a fresh private directory, so "-R" (no subdirectories, no names
// with a leading dot, on top of lrzsz's default refusal of absolute and parent paths) and its
// refusal to touch an existing file cost nothing; "-u" keeps an upper-case name as the
// caller sent it instead of lower-casing it.
//   x      XMODEM with checksum, into the given name.
//   c      XMODEM with CRC-16 (-c), into the given name; takes 128- and 1024-byte blocks.
//   b      YMODEM batch: names come from the sender.
//   b -g   YMODEM-G cannot be asked for with lrzsz: its receiver always opens with "C"
//          (CRC YMODEM), never with "G". A YMODEM-G receive is therefore an ordinary YMODEM
//          batch receive. A sender that offers YMODEM-G falls back to acknowledged YMODEM
//          when the receiver answers "C", as the protocol provides, so the upload still
//          arrives, only without streaming; a sender that can do nothing but stream times
//          out and the receive fails.
//   z      ZMODEM; "-m" as for sending.
LrzszCommand LrzszCommandFor(const DszRequest& request, const std::string& name) {
  LrzszCommand c;
  if (request.direction == DszDirection::kSend) {
    c.program = "sz";
    switch (request.protocol) {
      case DszProtocol::kXmodem:
      case DszProtocol::kXmodemCrc:
        c.args = {"--xmodem"};
        break;
      case DszProtocol::kXmodem1k:
        c.args = {"--xmodem", "-k"};
        break;
      case DszProtocol::kYmodemBatch:
      case DszProtocol::kYmodemG:
        c.args = {"--ymodem", "-k"};
        break;
      case DszProtocol::kZmodem:
        c.args = {"--zmodem"};
        break;
    }
    c.args.insert(c.args.end(), {"-q", "-u", name});
    return c;
  }
  c.program = "rz";
  switch (request.protocol) {
    case DszProtocol::kXmodem:
    case DszProtocol::kXmodem1k:
      c.args = {"--xmodem", "-q", "-u", "-R", name};
      break;
    case DszProtocol::kXmodemCrc:
      c.args = {"--xmodem", "-c", "-q", "-u", "-R", name};
      break;
    case DszProtocol::kYmodemBatch:
    case DszProtocol::kYmodemG:
      c.args = {"--ymodem", "-q", "-u", "-R"};
      break;
    case DszProtocol::kZmodem:
      c.args = {"--zmodem", "-q", "-u", "-R"};
      break;
  }
  return c;
}

}  // namespace kesto

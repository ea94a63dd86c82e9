// The show sub-command's output: a packet as text for a person or as JSON for scripts.
#pragma once

#include <optional>
#include <string>

#include "kesto_packet/packet_view.h"

namespace kesto {

struct ShowOptions {
  std::optional<int> area;     // only this area (1-based)
  std::optional<int> message;  // only messages of this number
  bool headers_only = false;
  bool json = false;
  bool colour = false;  // ANSI colours from the packet's colour bytes
  bool utf8 = false;    // text turned from code page 437 into UTF-8 (JSON always is)
  bool terminal = false;  // control bytes of the text shown as ^X, not sent to the terminal
};

std::string ShowPacket(const PacketView& p, const std::string& file, const std::string& member,
                       const ShowOptions& o);
std::string ShowPacketJson(const PacketView& p, const std::string& file,
                           const std::string& member, const ShowOptions& o);

// A string as JSON: code page 437 characters as their Unicode characters.
std::string JsonString(std::string_view cp437);
// Bytes as a person reads them in a line of the report: non-printing ones (with escape_high
// also those from 80h on) as \xNN.
std::string Printable(std::string_view bytes, bool escape_high = false);

}  // namespace kesto

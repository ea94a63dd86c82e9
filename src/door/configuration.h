// The board's configuration files: GT.CNF (the host's settings) and KESTO.CNF (the door's).
// The readers turn lines into plain values and touch nothing else; start-up opens the files,
// feeds them and writes the screen.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "session/board_settings.h"

namespace kesto {

class DoorSession;

// GT.CNF, one line at a time: a line is a two-letter key, a separator and the value; the
// last line of a key wins, a key in lower case is no key.
class HostConfigReader {
 public:
  void AddLine(std::string_view line);
  // The settings read. home_dir (with its trailing "\") stands for a BB line without value.
  HostConfig Finish(std::string_view home_dir) const;

 private:
  HostConfig host_;
  bool has_bb_ = false, has_ln_ = false;
  std::string bb_value_, ln_value_;
};

// KESTO.CNF: its first four lines (packet name, board name, messages per area, minimum free
// K), each up to its first blank; a missing line is empty.
DoorConfig ParseDoorConfig(const std::array<std::string, 4>& lines);
// Line 5, the board's QWK ID up to its first blank, in upper case; empty when it is no ID
// of 1 to 8 letters and digits.
std::string ParseQwkId(const std::string& line);

// Start-up's steps: read the file, keep the settings in the session and in the packet header.
// A GT.CNF that cannot be read is strict; a missing KESTO.CNF is a fatal error.
void ReadHostConfig(DoorSession& s);
// Reads KESTO.CNF, then checks the disk (CheckDiskSpace) before closing it.
void ReadDoorConfig(DoorSession& s);

}  // namespace kesto

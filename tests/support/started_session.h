// A session as start-up leaves it, built without running start-up: scenario tests of one
// road or screen begin here. Only what the test names is set; everything else keeps the
// value a fresh DoorSession has.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "packet/packet_format.h"
#include "session/door_session.h"

namespace kesto {

// The texts start-up writes for a caller with ANSI, or recognisable stand-ins for them.
struct Colours {
  std::string bold, reset, yellow, cyan, red;
};
// The escape sequences start-up sets.
Colours AnsiColours();

struct StartedSession {
  std::optional<Colours> colours = std::nullopt;  // unset: a caller without ANSI (the texts empty)
  std::string home_dir = {};
  std::string alt_dir = {};
  std::string work_dir = {};
  std::string packet_name = {};
  std::string caller_name = {};
  std::string connect_text = {};
  bool sysop = false;
  // Areas the caller is offered, as start-up writes them into the packet. With areas given
  // (even none) the packet is created with the header, the records follow it, the area table
  // holds what start-up found (the directory revealed, the pointer record, the last read),
  // and the header counts the areas; with no areas the packet is left alone.
  std::optional<std::vector<AreaRecord>> areas = std::nullopt;

  // Sets s up; the packet stays open, as after start-up.
  void Apply(DoorSession& s) const;
};

}  // namespace kesto

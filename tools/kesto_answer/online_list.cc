/*
 * Builds the printed list of nodes in use, one newline-ended line a node in the order given; no
 * nodes give an empty text.
 */
#include "kesto_answer/online_list.h"

namespace kesto {

namespace {

// A missing field shows as "-", so the words around it keep their places.
std::string OrDash(const std::string& s) { return s.empty() ? "-" : s; }

}  // namespace

std::string OnlineLine(const OnlineNode& on) {
  const NodeCaller& who = on.who;
  if (who.caller.empty()) return std::to_string(on.node) + " (logging on)";
  return std::to_string(on.node) + " " + who.caller + " since " + OrDash(who.since) + " from " +
         OrDash(who.address) + " (" + OrDash(who.line) + ")";
}

std::string OnlineList(const std::vector<OnlineNode>& nodes) {
  std::string out;
  for (const OnlineNode& on : nodes) out += OnlineLine(on) + "\n";
  return out;
}

}  // namespace kesto

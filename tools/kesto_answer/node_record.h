// Who is on a node: the text kesto-answer writes into the node's NODE.LCK once it holds the
// node's lock, for `kesto-callers online` and for the check that keeps one caller to one node.
// One "key=value" line each:
//
// | key     | value                                                   |
// |---------|---------------------------------------------------------|
// | pid     | the process number of the call (kesto-answer)           |
// | caller  | the caller's name as USER.CTL spells it                 |
// | user    | the caller's USER.CTL user number                       |
// | since   | when the call took the node: local ISO 8601, to the second |
// | address | the caller's address, or "local"                        |
// | line    | raw, telnet or ssh                                      |
//
// The text only describes: the lock is what makes a node taken. A file whose lock nobody
// holds describes no one, whatever it says.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

struct NodeCaller {
  int64_t pid = 0;
  std::string caller;
  int64_t user = 0;
  std::string since;
  std::string address;
  std::string line;
};

std::string EncodeNodeCaller(const NodeCaller& who);

// Parses the text; unknown keys are passed over (a newer writer may add some). False when
// the text names no caller.
bool ParseNodeCaller(std::string_view text, NodeCaller* who);

// t as local ISO 8601 to the second with the zone's offset: 2027-01-04T10:07:29+01:00.
std::string LocalIsoTime(std::time_t t);

struct OnlineNode {
  int node = 0;
  NodeCaller who;
};

// The nodes 1..nodes whose lock someone holds now, with what their lock file says;
// lock_path(n) names node n's lock file.
template <typename LockPath>
std::vector<OnlineNode> ReadOnlineNodes(int nodes, const LockPath& lock_path);

// Whether someone holds the lock of the file at path now; when so, *text is its content.
bool ReadHeldNodeLock(const std::string& path, std::string* text);

template <typename LockPath>
std::vector<OnlineNode> ReadOnlineNodes(int nodes, const LockPath& lock_path) {
  std::vector<OnlineNode> out;
  for (int n = 1; n <= nodes; ++n) {
    std::string text;
    if (!ReadHeldNodeLock(lock_path(n), &text)) continue;
    OnlineNode on;
    on.node = n;
    ParseNodeCaller(text, &on.who);
    out.push_back(on);
  }
  return out;
}

}  // namespace kesto

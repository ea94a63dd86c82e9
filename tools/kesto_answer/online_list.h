// What `kesto-callers online` prints: one line a node in use, beginning with the node number,
//   2 JOHN DOE since 2027-01-04T10:07:29+00:00 from 127.0.0.1:40312 (raw)
// A node whose call has not yet said who it is (it has only just taken the lock) shows
// "(logging on)" for the caller.
#pragma once

#include <string>
#include <vector>

#include "kesto_answer/node_record.h"

namespace kesto {

std::string OnlineLine(const OnlineNode& on);

std::string OnlineList(const std::vector<OnlineNode>& nodes);

}  // namespace kesto

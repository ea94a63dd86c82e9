// Nodes handed out to calls: node n is in use while someone holds an exclusive lock on its
// lock file (an open file description lock). The kernel drops the lock when its last holder ends, however it ends, so
// a node of a call that died is free again at once; no node is given twice.
#pragma once

#include <string>

#include "kesto_answer/node_record.h"

namespace kesto {

class NodeLock {
 public:
  NodeLock() = default;
  ~NodeLock() { Release(); }
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

  // Takes the lowest free node of 1..nodes; lock_path(n) names node n's lock file (its
  // directory must exist). False when every node is in use or no lock file can be opened
  // (*error says which file then).
  template <typename LockPath>
  bool TakeLowest(int nodes, const LockPath& lock_path, std::string* error) {
    for (int n = 1; n <= nodes; ++n) {
      if (Take(n, lock_path(n), error)) return true;
      if (!error->empty()) return false;
    }
    return false;
  }

  // Tries node n once. False with *error empty when another call holds it.
  bool Take(int node, const std::string& path, std::string* error);

  // Writes who holds the node into its lock file (see node_record.h); only a note, so a
  // failure to write it never gives the node back.
  void Describe(const NodeCaller& who);

  // Gives the node back (the lock file stays, empty).
  void Release();

  int node() const { return node_; }
  // The lock's descriptor, for a door that must hold the node as long as it runs.
  int fd() const { return fd_; }

 private:
  void WriteNote(const std::string& text);

  int node_ = 0;
  int fd_ = -1;
};

// Whether node n's lock is free right now (nobody holds it); a file that cannot be opened
// counts as free, so the caller goes on to the real attempt and its error.
bool NodeLockFree(const std::string& path);

}  // namespace kesto

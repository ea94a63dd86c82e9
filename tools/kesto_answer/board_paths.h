// Where kesto-answer finds the board's files and a node's: the DOS paths of the door, resolved
// the way the door resolves them (drive C: is the board, names matched without regard to
// letter case).
#pragma once

#include <string>

#include "kesto_answer/answer_config.h"

namespace kesto {

struct BoardPaths {
  std::string home_host;  // the shared home, as a host directory

  // Fails with *error when the home lies on a drive without a root.
  bool Resolve(const AnswerConfig& config, std::string* error);

  // host file or directory of name in the home
  std::string InHome(const std::string& name) const;
  // node n's home: the DOS path the door gets as GTPATH, and the host directory
  static std::string NodeHomeDos(const AnswerConfig& config, int node);
  std::string NodeHomeHost(int node) const;
  // node n's work directory at the root of drive C:, as the door names it
  static std::string WorkDirHost(const AnswerConfig& config, int node);
};

}  // namespace kesto

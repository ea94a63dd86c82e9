/*
 * Turns the configured DOS home into a host directory once, in Resolve, and derives other paths by
 * name from there. InHome and NodeHomeHost build on the stored home_host, so Resolve has to
 * succeed before they are called; the two static methods work from the configuration alone.
 */
#include "kesto_answer/board_paths.h"

#include <map>

#include "platform/dos_path.h"
#include "platform/host_names.h"

namespace kesto {

bool BoardPaths::Resolve(const AnswerConfig& config, std::string* error) {
  std::map<std::string, std::string> vars = {{"KESTO_DRIVE_C", config.board}};
  for (const auto& [letter, dir] : config.drives) {
    vars[std::string("KESTO_DRIVE_") + letter] = dir;
  }
  DosPathMap map(vars, config.board);
  DosLocation loc;
  std::string root;
  if (!map.Parse(config.home, &loc) || !map.Root(loc, &root)) {
    *error = "home " + config.home + " lies on a drive without a directory";
    return false;
  }
  home_host = MatchHostNames(root, loc.names);
  return true;
}

std::string BoardPaths::InHome(const std::string& name) const {
  return MatchHostNames(home_host, {name});
}

std::string BoardPaths::NodeHomeDos(const AnswerConfig& config, int node) {
  std::string home = config.home;
  if (home.back() != '\\' && home.back() != '/' && home.back() != ':') home += '\\';
  return home + "NODE" + std::to_string(node);
}

std::string BoardPaths::NodeHomeHost(int node) const {
  return InHome("NODE" + std::to_string(node));
}

std::string BoardPaths::WorkDirHost(const AnswerConfig& config, int node) {
  return MatchHostNames(config.board, {"KS$WORK$." + std::to_string(node)});
}

}  // namespace kesto

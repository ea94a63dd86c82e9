#include "door/work_directory.h"

#include <string>
#include <vector>

#include "session/activity_log.h"
#include "session/door_session.h"

namespace kesto {

namespace {

// A run that ended without shutdown (killed, a power cut) may have left what a caller's
// archive brought. The door itself keeps only plain files there, so every link and directory
// goes before anything is opened: a link removed itself, a directory with all it holds.
void RemoveLeftLinksAndDirectories(DoorSession& s) {
  std::vector<DirEntry> entries;
  IgnoreStatus(s.env.ListDir(s.WorkDir.str(), &entries));
  for (const DirEntry& e : entries) {
    if (!e.stamp.regular) IgnoreStatus(s.env.RemoveTree(s.WorkDir.str() + "\\" + e.name));
  }
}

}  // namespace

void EnterWorkDir(DoorSession& s) {
  std::string work = "\\KS$WORK$." + s.Host.NodeName.str();
  if (s.Args.size() == 2) work += s.Args[1];
  s.WorkDir = work;
  if (s.env.ChangeDir(s.WorkDir.str()).ok()) {
    RemoveLeftLinksAndDirectories(s);
    return;
  }
  if (!s.env.MakeDir(s.WorkDir.str()).ok()) {
    FatalError(s, "Unable to create directory -- " + s.WorkDir.str());
  }
  Strict(s.env.ChangeDir(s.WorkDir.str()));
}

}  // namespace kesto

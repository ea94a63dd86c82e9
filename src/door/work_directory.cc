#include "door/work_directory.h"

#include <string>

#include "session/activity_log.h"
#include "session/door_session.h"

namespace kesto {

void EnterWorkDir(DoorSession& s) {
  std::string work = "\\KS$WORK$." + s.Host.NodeName.str();
  if (s.Args.size() == 2) work += s.Args[1];
  s.WorkDir = work;
  if (s.env.ChangeDir(s.WorkDir.str()).ok()) return;
  if (!s.env.MakeDir(s.WorkDir.str()).ok()) {
    FatalError(s, "Unable to create directory -- " + s.WorkDir.str());
  }
  Strict(s.env.ChangeDir(s.WorkDir.str()));
}

}  // namespace kesto

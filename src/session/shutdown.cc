#include "session/shutdown.h"

#include <string>

#include "session/activity_log.h"
#include "session/door_session.h"
#include "session/packet_choice.h"
#include "terminal/serial_port.h"

namespace kesto {

namespace {

// The good-bye screen before a hang-up (switch W).
void ShowGoodbye(DoorSession& s) {
  std::string ext = s.AnsiEnabled ? "CBS" : "BBS";
  s.WriteLine();
  TextReader& file = s.TextSlot;
  Status opened = s.OpenBoardText(file, "GTBYE." + ext);
  if (!opened.ok()) {
    s.WriteLine(s.AnsiRed.str() + s.HomeDir.str() + "GTBYE.CBS not found.");
    return;
  }
  std::string line;
  do {
    Strict(file.ReadLine(&line));
    s.WriteLine(line);
  } while (!file.AtEnd());
  IgnoreStatus(file.Close());
}

// Waits for the carrier to go after DTR dropped. A modem that keeps the carrier (the far side
// has not hung up) would hold the node forever; the wait ends after a minute, or at once when
// the line itself is gone.
void WaitForCarrierDrop(DoorSession& s) {
  constexpr int kLimitSeconds = 60;
  LocalTime start = s.env.Now();
  auto seconds = [](const LocalTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; };
  for (;;) {
    s.CarrierPresent = s.Port().CarrierDetected();
    if (!s.CarrierPresent || s.line.Gone()) return;
    int elapsed = seconds(s.env.Now()) - seconds(start);
    if (elapsed < 0) elapsed += 24 * 3600;
    if (elapsed >= kLimitSeconds) return;
    s.env.Pause(50);
  }
}

}  // namespace

void Shutdown(DoorSession& s) {
  s.Write(s.AnsiReset.str() + "Hang loose while I clean up my mess...  ");

  RefreshStamps(s);
  if (s.Log.is_open()) {
    std::string line = s.LogStamp.str();
    line.append(kLogOut);
    line.append(s.Caller.Name.view());
    IgnoreStatus(s.Log.WriteLine(line));
    IgnoreStatus(s.Log.WriteLine(""));
  }

  s.CloseAllFiles();

  std::string packet = s.Door.PacketName.str();
  for (const char* ext : {".PCK", ".BAG", ".RDR", ".MSG"}) {
    IgnoreStatus(s.env.DeleteFile(packet + ext));
  }
  if (QwkOffered(s)) {
    for (const std::string& name : QwkWorkFiles(s)) IgnoreStatus(s.env.DeleteFile(name));
  }

  IgnoreStatus(s.env.ChangeDir(".."));
  IgnoreStatus(s.env.RemoveDir(s.WorkDir.str()));

  std::string home = s.HomeDir.str();
  if (!home.empty() && home.back() == '\\') home.pop_back();
  if (!home.empty()) Strict(s.env.ChangeDir(home));

  if (s.InputBuffer.first() == 'Q') {
    s.Write("  Returning to GT...  ");
    EndRun();
  }

  if (s.ShowGoodbyeFile) ShowGoodbye(s);
  s.Write("Hanging Up...");
  // A local session's line is the sysop's console, not the modem: no DTR, no carrier wait.
  const bool modem = s.Port().Present() && !s.IsLocal();
  if (modem) {
    s.Port().SetDtr(false);
    WaitForCarrierDrop(s);
  }
  s.Write("  Raising DTR...");
  if (modem) s.Port().SetDtr(true);
  EndRun();
}

void CarrierLost(DoorSession& s) {
  s.WriteLine();
  s.WriteLine();
  s.Write(s.AnsiReset);
  s.Write("\a\x1b[1;31m*** carrier has been lost ***\x1b[0m");
  s.InputBuffer.set_first('Q');
  s.WriteLine();
  Shutdown(s);
}

}  // namespace kesto

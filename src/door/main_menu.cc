/*
 * Drives a session from start-up through the menu loop to shutdown and turns its outcome into an
 * exit status. Each pass of the menu reads one line and acts on its first character; handlers
 * report back through the session, where QuitRequested ends the loop and DownloadState decides
 * what a further download does. A RunEnd thrown at any depth leaves the loop at once and is turned
 * into the exit status in RunDoor.
 */
#include "door/main_menu.h"

#include "download/bagging.h"
#include "download/download.h"
#include "reply/upload.h"
#include "screens/configuration_menu.h"
#include "screens/help_viewer.h"
#include "screens/usage_list.h"
#include "session/door_session.h"
#include "session/shutdown.h"
#include "door/startup.h"
#include "terminal/key_input.h"

namespace kesto {

namespace {

// Goodbye is listed only under OfferGoodbye, and MainMenu tests the same flag before it accepts G;
// the two must stay in step.
void WriteMenuLine(DoorSession& s) {
  const std::string y = s.AnsiYellow.str();
  const std::string c = s.AnsiCyan.str();
  std::string menu = s.AnsiBold.str() + y + "[" + c + "C" + y + "]onfig, [" + c + "L" + y +
                     "]ist, [" + c + "H" + y + "]elp, " + "[" + c + "D" + y + "]ownload, [" +
                     c + "U" + y + "]pload";
  if (s.OfferGoodbye) menu += ", [" + c + "G" + y + "]oodbye";
  menu += " or [" + c + "Q" + y + "]uit: " + s.AnsiReset.str();
  s.Write(menu);
}

// BagMessages also sends what it bagged, so the first case covers a whole download. A packet
// bagged but not delivered is sent again without a new scan of the areas, and after a finished
// download nothing is sent.
void Download(DoorSession& s) {
  switch (s.DownloadState) {
    case kNothingBagged:
      BagMessages(s);
      break;
    case kBaggedNotDelivered:
      s.WriteLine(s.AnsiBold.str() + s.AnsiRed.str() +
                  "Your previous download attempt was unsuccessful.  You have another chance.");
      SendPacket(s);
      break;
    case kDownloadDone:
      s.WriteLine(s.AnsiBold.str() + s.AnsiRed.str() +
                  "You have already downloaded your packet this session.");
      s.WriteLine();
      break;
    default:
      break;
  }
}

}  // namespace

void MainMenu(DoorSession& s) {
  CheckCarrier(s.Terminal);
  WriteMenuLine(s);
  // 0xFF matches no case below, so a byte left from an earlier command cannot choose it again when
  // the input stores nothing.
  s.InputBuffer.set_first(0xFF);
  InputLineToBuffer(s.Terminal, 17);
  s.WriteLine();
  switch (s.InputBuffer.first()) {
    case 'Q':
      s.QuitRequested = true;
      break;
    case 'G':
      if (s.OfferGoodbye) s.QuitRequested = true;
      break;
    case 'C':
      ConfigurationMenu(s);
      break;
    case 'D':
      Download(s);
      break;
    case 'H':
    case '?':
      HelpViewer(s);
      break;
    case 'L':
      UsageList(s);
      break;
    case 'U':
      UploadPacket(s);
      break;
    default:
      break;
  }
}

int RunDoor(DoorSession& s) {
  // Files are shared deny-none on this host by nature: other nodes open them at the same time.
  try {
    StartUp(s);
    s.QuitRequested = false;
    while (!s.QuitRequested) MainMenu(s);
    Shutdown(s);
  } catch (const RunEnd& end) {
    // What the run showed last goes out; an ordinary end whose last text cannot be written
    // ends as that write's failure, as an unheld write would have.
    Status flushed = s.Screen.Flush();
    // The flush's code replaces only an exit status of 0; a run that already ends with another
    // status keeps it even when the flush fails.
    if (end.exit_status == 0 && !flushed.ok()) return flushed.code();
    return end.exit_status;
  }
  return 0;
}

}  // namespace kesto

/*
 * Turns a clock reading into fixed-width texts, and builds log lines, the remaining minutes and
 * the fatal-error exit on them. Logging and the time calculation refresh the stamps first. The
 * calculation then reads hour and minute back out of LogStamp by column, so the widths set in
 * BuildStamps matter beyond display.
 */
#include "session/activity_log.h"

#include <string>

#include "session/door_session.h"
#include "session/shutdown.h"

namespace kesto {

void BuildStamps(DoorSession& s, const LocalTime& now) {
  std::string time = std::to_string(now.hour) + ":" + std::to_string(now.minute);
  // The hour is padded first because the size test below counts on it: 9:5 becomes " 9:5", then "
  // 9:05".
  if (time[1] == ':') time.insert(0, " ");
  if (time.size() == 4) time.insert(3, "0");
  s.TimeText = time;

  s.DayOfWeek = static_cast<uint16_t>(now.weekday + 1);
  int yy = now.year % 100;
  std::string date = std::to_string(now.month) + "-" + std::to_string(now.day) + "-" +
                     (yy < 10 ? "0" : "") + std::to_string(yy);
  if (date[1] == '-') date.insert(0, " ");
  if (date.size() > 4 && date[4] == '-') date.insert(3, "0");
  s.DateText = date;

  // Eleven characters, such as " 7-04  9:05": the hour starts at index 6, the minute at 9.
  s.LogStamp = date.substr(0, 5) + " " + time;
}

void RefreshStamps(DoorSession& s) { BuildStamps(s, s.env.Now()); }

void LogLine(DoorSession& s, std::string_view tag, std::string_view text) {
  RefreshStamps(s);
  std::string line = s.LogStamp.str();
  line.append(tag);
  line.append(text);
  DoingScope doing(s, "write " + s.DescribeFile("KESTO.LOG", s.HomeDir.str() + "KESTO.LOG"));
  if (!s.Log.is_open()) StrictFailure(Status::Error(kDosFileNotOpen));
  Strict(s.Log.WriteLine(line));
  // The sysop reads the log while the door runs: each line reaches the disk at once.
  Strict(s.Log.Flush());
}

int16_t ComputeTimeLeft(DoorSession& s) {
  RefreshStamps(s);
  std::string_view stamp = s.LogStamp.view();
  auto two = [](std::string_view t) {
    int v = 0;
    for (char c : t) {
      if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    }
    return v;
  };
  int now = two(stamp.substr(6, 2)) * 60 + two(stamp.substr(9, 2));
  // Logon at 23:50 is 1430 and 00:10 is 10, giving -1420; adding 1440 makes 20 minutes.
  int elapsed = now - s.Caller.LogonMinutes;
  // A session that began before midnight: count the minutes across it, so the time left
  // never grows past what was allowed.
  if (elapsed < 0) elapsed += 24 * 60;
  s.TimeLeft = static_cast<int16_t>(s.Caller.TimeAllowed - elapsed);
  return s.TimeLeft;
}

void FatalError(DoorSession& s, std::string_view message) {
  RefreshStamps(s);
  // Set before the write below, which can itself end the run.
  s.SysopNote = "fatal error: " + std::string(message);
  s.WriteLine(std::string("Fatal Error: ") + std::string(message));
  LogLine(s, kLogError, message);
  s.InputBuffer.set_first('Q');
  Shutdown(s);
}

}  // namespace kesto

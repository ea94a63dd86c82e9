// The activity log KESTO.LOG, the clock texts, the time left and fatal errors.
#pragma once

#include <cstdint>
#include <string_view>

namespace kesto {

class DoorSession;
struct LocalTime;

// 11-character tags of the log lines.
inline constexpr std::string_view kLogIn = " LOG IN... ";
inline constexpr std::string_view kLogOut = " LOG OUT.. ";
inline constexpr std::string_view kLogError = " ERROR.... ";
inline constexpr std::string_view kLogXmit = " XMIT..... ";

// Rebuilds TimeText, DateText, LogStamp and DayOfWeek from the host clock.
void RefreshStamps(DoorSession& s);
// The clock texts for one reading of the clock (exposed for tests of the forms).
void BuildStamps(DoorSession& s, const LocalTime& now);

// RefreshStamps, then LogStamp + tag + text and a line end; strict.
void LogLine(DoorSession& s, std::string_view tag, std::string_view text);

// The caller's remaining minutes; also stored in TimeLeft.
int16_t ComputeTimeLeft(DoorSession& s);

// Tells the caller, logs the message, and shuts down with a return to the BBS.
[[noreturn]] void FatalError(DoorSession& s, std::string_view message);

}  // namespace kesto

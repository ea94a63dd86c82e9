/*
 * Converts between calendar dates and day counts from 1970-01-01 and formats both dates and times
 * as fixed-width text. Fields are used unchecked, so callers must pass valid, non-negative ones.
 */
#include "sample_board/civil_date.h"

namespace kesto {

namespace {

std::string TwoDigits(int v) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + (v / 10) % 10);
  s[1] = static_cast<char>('0' + v % 10);
  return s;
}

}  // namespace

// The proleptic Gregorian conversions of H. Hinnant's "chrono-compatible low-level date
// algorithms": eras of 400 years, each of 146097 days, starting on March 1.
int64_t DaysFromCivil(const CivilDate& d) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day
  // last: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080 and a result of 0.
  int64_t y = d.year - (d.month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (d.month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(int64_t days) {
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  CivilDate d;
  d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2 ? 1 : 0));
  return d;
}

int BbsWeekDay(int64_t days) {
  // 1970-01-01 was a Thursday (5 in the BBS's count).
  int64_t w = (days + 4) % 7;
  // A negative day count leaves a negative remainder in C++: day -5 gives -1, then 6, so Saturday
  // (7).
  if (w < 0) w += 7;
  return static_cast<int>(w) + 1;
}

std::string BbsDateText(const CivilDate& d) {
  return TwoDigits(d.month) + "-" + TwoDigits(d.day) + "-" + TwoDigits(d.year % 100);
}

std::string BbsTimeText(int hour, int minute) { return TwoDigits(hour) + ":" + TwoDigits(minute); }

}  // namespace kesto

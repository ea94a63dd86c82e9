// Calendar arithmetic for the message dates: days counted from 1970-01-01.
#pragma once

#include <cstdint>
#include <string>

namespace kesto {

struct CivilDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

int64_t DaysFromCivil(const CivilDate& d);
CivilDate CivilFromDays(int64_t days);
// 1 = Sunday .. 7 = Saturday, as the BBS stores it.
int BbsWeekDay(int64_t days);
// MM-DD-YY.
std::string BbsDateText(const CivilDate& d);
// HH:MM, both two digits.
std::string BbsTimeText(int hour, int minute);

}  // namespace kesto

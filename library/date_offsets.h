// Dates moved by hours, minutes and days, days chosen by week, month and year, and the
// calendar predicates.
#pragma once

#include "library/clock_context.h"

struct Variables;
struct Data;

// Offset words: THIS 0, LAST -1, NEXT 1, or a whole number from -30,000 to 30,000.
bool CalculateGenericOffset(const Data* word, int* offset);
inline bool CalculateWeekOffset(const Data* word, int* offset) { return CalculateGenericOffset(word, offset); }
inline bool CalculateMonthOffset(const Data* word, int* offset) { return CalculateGenericOffset(word, offset); }
inline bool CalculateYearOffset(const Data* word, int* offset) { return CalculateGenericOffset(word, offset); }
// A weekday 1 (Sunday) to 7, THIS being `thisweekday`; -1 for a word that fails.
int CalculateDayOfWeek(const Data* word, int thisweekday);
// A month 1 to 12, THIS being `thismonth`; -1 for a word that fails.
int CalculateMonthOfYear(const Data* word, int thismonth);
// A day resolved for a month and year: FIRST, THIS (`thisday` lowered to the month's length),
// LAST or END, or a whole number from -30,000 to 30,000 used unchanged.
bool CalculateDayOfMonth(const Data* word, int month, int year, int thisday, int* day);

Data* OffHour1(const ClockContext& cx, const Data* houroffset);
Data* OffHour2(Variables& vars, const Data* timestruct, const Data* houroffsetstruct);
Data* OffMin1(const ClockContext& cx, const Data* minuteoffset);
Data* OffMin2(Variables& vars, const Data* timestruct, const Data* minuteoffsetstruct);
Data* OffDay1(const ClockContext& cx, const Data* dayoffset);
Data* OffDay2(Variables& vars, const Data* datestruct, const Data* dayoffsetstruct);

Data* DyByWk1(const ClockContext& cx, const Data* weekstruct, const Data* daystruct);
Data* DyByWk2(Variables& vars, const Data* datestruct, const Data* weekstruct, const Data* daystruct);
Data* NDyByWk1(const ClockContext& cx, const Data* weekstruct, const Data* daystruct);
Data* NDyByWk2(Variables& vars, const Data* datestruct, const Data* weekstruct, const Data* daystruct);
Data* DyByMn1(const ClockContext& cx, const Data* monthstruct, const Data* daystruct);
Data* DyByMn2(Variables& vars, const Data* datestruct, const Data* monthstruct, const Data* daystruct);
Data* NDyByMn1(const ClockContext& cx, const Data* monthstruct, const Data* daystruct);
Data* NDyByMn2(Variables& vars, const Data* datestruct, const Data* monthstruct, const Data* daystruct);
Data* NDyByYr1(const ClockContext& cx, const Data* yearoffset, const Data* monthstruct, const Data* daystruct);
Data* NDyByYr2(Variables& vars, const Data* datestruct, const Data* offsetstruct, const Data* monthstruct,
               const Data* daystruct);

Data* IsFuture(const ClockContext& cx, const Data* datestruct);
Data* IsPast(const ClockContext& cx, const Data* datestruct);
Data* IsToday(const ClockContext& cx, const Data* datestruct);
Data* IsWkDay(const ClockContext& cx, const Data* datestruct);
Data* IsWkEnd(const ClockContext& cx, const Data* datestruct);
Data* IsSameDt(const Data* datestruct1, const Data* datestruct2);

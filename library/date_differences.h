// The time between two date texts: a whole number of one unit, or a text over several units.
#pragma once

#include <string>

#include "library/clock_context.h"

struct Data;

// Unit codes; apart from WD a higher code is a coarser unit.
enum UnitType { kUnitMinutes = 0, kUnitHours, kUnitDays, kUnitWeekdays, kUnitWeeks, kUnitMonths, kUnitYears };
// The code of a unit word (MN, MINUTES, HR, ... YEARS), -1 for any other text.
int ParseUnitType(const Data* formatstruct);

// whattype: 0 both ways (negative when date2 is earlier), 1 forward only, -1 backward only.
Data* TimeBetInternal(const Data* date1struct, const Data* date2struct, const Data* formatstruct, int whattype);
Data* MTimeBetInternal(const Data* date1struct, const Data* date2struct, const Data* format1struct,
                       const Data* format2struct, int whattype);
// Appends one amount of the mixed text; the last unit is written even when 0 and ends the text.
void ConcatTime(std::string* mainstring, long number, const char* unitstring, int includezeroflag);

Data* TimeBet(const Data* date1struct, const Data* date2struct, const Data* formatstruct);
Data* TimeTill(const ClockContext& cx, const Data* datestruct, const Data* formatstruct);
Data* DateTill(const ClockContext& cx, const Data* datestruct, const Data* formatstruct);
Data* TimeFrom(const ClockContext& cx, const Data* datestruct, const Data* formatstruct);
Data* DateFrom(const ClockContext& cx, const Data* datestruct, const Data* formatstruct);
Data* MTimeBet(const Data* date1struct, const Data* date2struct, const Data* format1struct, const Data* format2struct);
Data* MTimeTll(const ClockContext& cx, const Data* datestruct, const Data* format1struct, const Data* format2struct);
Data* MDateTll(const ClockContext& cx, const Data* datestruct, const Data* format1struct, const Data* format2struct);
Data* MTimeFrm(const ClockContext& cx, const Data* datestruct, const Data* format1struct, const Data* format2struct);
Data* MDateFrm(const ClockContext& cx, const Data* datestruct, const Data* format1struct, const Data* format2struct);

/*
 * Gives each reason for refusing a built-in's input its own function, and forwards every one to
 * DataCreateError. Nothing is chosen, checked or stored here, and no argument is passed on, so the
 * reason shows at the call site through the function that is named there. The readers in
 * library/number_args.cpp return these pointers straight through, which makes a non-null pointer
 * mean failure and null mean success for their callers. The result must therefore be passed on or
 * freed, not dropped.
 */
#include "library/error_values.h"

#include "core/data.h"

Data* DataTableError() { return DataCreateError(); }
Data* DataNumberError() { return DataCreateError(); }
Data* DataNumberTooBigError() { return DataCreateError(); }
Data* DataDivideByZeroError() { return DataCreateError(); }
Data* DataOverflowError() { return DataCreateError(); }
Data* DataLogicalInputError() { return DataCreateError(); }
Data* DataIntegerError() { return DataCreateError(); }
Data* DataPosIntegerError() { return DataCreateError(); }
Data* DataArg1LessArg2Error() { return DataCreateError(); }
Data* DataPosNumberError() { return DataCreateError(); }
Data* DataOneRangeError() { return DataCreateError(); }
Data* DataDomainError() { return DataCreateError(); }
Data* DataRangeError() { return DataCreateError(); }
Data* DataUnknownFormatError() { return DataCreateError(); }
Data* DataIncompatibleFormatError() { return DataCreateError(); }
Data* DataZeroOrPosIntegerError() { return DataCreateError(); }
Data* DataDateOutOfBoundsError() { return DataCreateError(); }
Data* DataMinuteOffsetError() { return DataCreateError(); }
Data* DataHourOffsetError() { return DataCreateError(); }
Data* DataDayOffsetError() { return DataCreateError(); }
Data* DataWeekOffsetError() { return DataCreateError(); }
Data* DataMonthOffsetError() { return DataCreateError(); }
Data* DataYearOffsetError() { return DataCreateError(); }
Data* DataIllegalDateError() { return DataCreateError(); }
Data* DataIllegalTimeError() { return DataCreateError(); }
Data* DataTableRangeError() { return DataCreateError(); }
Data* DataTableIndexError() { return DataCreateError(); }

// The error value: every constructor gives a new one-cell "ERROR" value owned by the caller.
// They differ only in the allocation label, which names the reason in a failed-allocation message.
#pragma once

struct Data;

Data* DataTableError();               // a table where one value is needed
Data* DataNumberError();              // not a number text
Data* DataNumberTooBigError();        // a number beyond the 1e13 limit
Data* DataDivideByZeroError();        // a zero divisor
Data* DataOverflowError();            // a result beyond the 1e13 limit
Data* DataLogicalInputError();        // no truth value
Data* DataIntegerError();             // not a whole number
Data* DataPosIntegerError();          // not a whole number of at least 1
Data* DataArg1LessArg2Error();        // the second bound below the first
Data* DataPosNumberError();           // not a positive number
Data* DataOneRangeError();            // outside -1 to 1
Data* DataDomainError();              // outside the function's domain
Data* DataRangeError();               // a negative base with a fractional power
Data* DataUnknownFormatError();       // an unknown format or unit word
Data* DataIncompatibleFormatError();  // units that cannot be combined
Data* DataZeroOrPosIntegerError();    // not a whole number of at least 0
Data* DataDateOutOfBoundsError();     // a date outside the supported span
Data* DataMinuteOffsetError();
Data* DataHourOffsetError();
Data* DataDayOffsetError();
Data* DataWeekOffsetError();
Data* DataMonthOffsetError();
Data* DataYearOffsetError();
Data* DataIllegalDateError();  // a text that is no date
Data* DataIllegalTimeError();  // a text that is no time
Data* DataTableRangeError();   // a column or row number outside the table
Data* DataTableIndexError();   // a column or row number beyond the table size limits

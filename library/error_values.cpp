#include "library/error_values.h"

#include "core/data.h"

Data* DataTableError() { return DataCreateError("DataCreateError-data1"); }
Data* DataNumberError() { return DataCreateError("DataCreateError-data2"); }
Data* DataNumberTooBigError() { return DataCreateError("DataCreateError-data3"); }
Data* DataDivideByZeroError() { return DataCreateError("DataCreateError-data4"); }
Data* DataOverflowError() { return DataCreateError("DataCreateError-data5"); }
Data* DataNoneError() { return DataCreateError("DataCreateError-data6"); }
Data* DataLogicalInputError() { return DataCreateError("DataCreateError-data7"); }
Data* DataIntegerError() { return DataCreateError("DataCreateError-data8"); }
Data* DataPosIntegerError() { return DataCreateError("DataCreateError-data9"); }
Data* DataArg1LessArg2Error() { return DataCreateError("DataCreateError-data10"); }
Data* DataPosNumberError() { return DataCreateError("DataCreateError-data11"); }
Data* DataOneRangeError() { return DataCreateError("DataCreateError-data12"); }
Data* DataDomainError() { return DataCreateError("DataCreateError-data13"); }
Data* DataRangeError() { return DataCreateError("DataCreateError-data14"); }
Data* DataUnknownFormatError() { return DataCreateError("DataCreateError-data15"); }
Data* DataIncompatibleFormatError() { return DataCreateError("DataCreateError-data16"); }
Data* DataZeroOrPosIntegerError() { return DataCreateError("DataCreateError-data17"); }
Data* DataDateOutOfBoundsError() { return DataCreateError("DataCreateError-data18"); }
Data* DataMinuteOffsetError() { return DataCreateError("DataCreateError-data19"); }
Data* DataHourOffsetError() { return DataCreateError("DataCreateError-data20"); }
Data* DataDayOffsetError() { return DataCreateError("DataCreateError-data21"); }
Data* DataWeekOffsetError() { return DataCreateError("DataCreateError-data22"); }
Data* DataMonthOffsetError() { return DataCreateError("DataCreateError-data23"); }
Data* DataYearOffsetError() { return DataCreateError("DataCreateError-data24"); }
Data* DataIllegalDateError() { return DataCreateError("DataCreateError-data25"); }
Data* DataIllegalTimeError() { return DataCreateError("DataCreateError-data26"); }
Data* DataTableRangeError() { return DataCreateError("DataCreateError-data27"); }
Data* DataTableIndexError() { return DataCreateError("DataCreateError-data28"); }

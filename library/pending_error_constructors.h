// Error constructors used by the math, rounding, text-search and format families until the
// number model's own constructors are on this branch.
#pragma once

#include "core/data.h"

// These constructors differ only in the text they pass on, which tells one failed check from
// another.
inline Data* DataTableError() { return DataCreateError("DataCreateError-data1"); }
inline Data* DataNumberError() { return DataCreateError("DataCreateError-data2"); }
inline Data* DataNumberTooBigError() { return DataCreateError("DataCreateError-data3"); }
inline Data* DataDivideByZeroError() { return DataCreateError("DataCreateError-data4"); }
inline Data* DataOverflowError() { return DataCreateError("DataCreateError-data5"); }
// The numbers in these texts are not consecutive: 5 is followed by 8 here, and 15 by 17 below, so
// none can be found by counting lines.
inline Data* DataIntegerError() { return DataCreateError("DataCreateError-data8"); }
inline Data* DataPosIntegerError() { return DataCreateError("DataCreateError-data9"); }
inline Data* DataArg1LessArg2Error() { return DataCreateError("DataCreateError-data10"); }
inline Data* DataPosNumberError() { return DataCreateError("DataCreateError-data11"); }
inline Data* DataOneRangeError() { return DataCreateError("DataCreateError-data12"); }
inline Data* DataDomainError() { return DataCreateError("DataCreateError-data13"); }
inline Data* DataRangeError() { return DataCreateError("DataCreateError-data14"); }
inline Data* DataUnknownFormatError() { return DataCreateError("DataCreateError-data15"); }
inline Data* DataZeroOrPosIntegerError() { return DataCreateError("DataCreateError-data17"); }

// One dimension above 1 is enough: 1 row by 3 columns gives 1, while 1 by 1 and 0 by 0 give 0. The
// pointer is read without a test, so it must not be null.
inline int DataIsTable(const Data* data) { return (data->rows > 1 || data->cols > 1) ? 1 : 0; }

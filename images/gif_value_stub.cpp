#include "core/data.h"
#include "images/gifdata.h"

// Until images land nothing can make a GIF value; these keep the type dispatch whole.
Data* DataCopyGIF(const Data* data) { return DataCreateError("DataCopyGIF"); }
Data* DataSetRowsAndColsGIF(Data* data, int cols, int rows) { return data; }

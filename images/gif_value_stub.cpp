#include "images/gif_value.h"

#include "images/gifdata.h"

// Until images land nothing can make a GIF value; these keep the type dispatch whole.
Data* DataCopyGIF(const Data* data) { return DataCreateError("DataCopyGIF"); }
Data* DataSetRowsAndColsGIF(Data* data, int cols, int rows) { return data; }
// The image record of the session file: nothing to write yet, and one read back is damage.
void DataWriteToFileGIF(const Data* data, std::string& out) {}
Data* DataReadFromFileGIF(ByteReader& in) { return nullptr; }
void GIFDataFree(GIFData* gif) { delete gif; }

void InstallImageValueHooks() {
  image_value_hooks = {DataCopyGIF, DataSetRowsAndColsGIF, DataWriteToFileGIF, DataReadFromFileGIF, GIFDataFree};
}

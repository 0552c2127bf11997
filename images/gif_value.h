// Image values: the operations core/data.h reaches through its image hooks.
#pragma once

#include <string>

#include "core/data.h"
#include "core/int_string.h"

Data* DataCopyGIF(const Data* data);
Data* DataSetRowsAndColsGIF(Data* data, int cols, int rows);
void DataWriteToFileGIF(const Data* data, std::string& out);
Data* DataReadFromFileGIF(ByteReader& in);
void GIFDataFree(GIFData* gif);
Data* DataFlushGIF(Data* data);

// Sets image_value_hooks to the operations above.
void InstallImageValueHooks();

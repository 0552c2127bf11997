// Image values: the operations core/data.h reaches through the value's picture (GIFData), and
// the record a session's variable file keeps.
#pragma once

#include <string>

#include "core/data.h"
#include "core/int_string.h"

Data* DataCopyGIF(const Data* data);
Data* DataSetRowsAndColsGIF(Data* data, int cols, int rows);
void DataWriteToFileGIF(const Data* data, std::string& out);
Data* DataReadFromFileGIF(ByteReader& in);
Data* DataFlushGIF(Data* data);

// Writing values into files: verbatim, or as delimited records.
#pragma once

#include <string>
#include <string_view>

struct Variables;
struct Data;
struct Errors;

struct Delimiters;

// Appends `cell` as one field of a delimited record: the bound around it, the escape before each
// byte the record reader would otherwise take apart. Answers why that reader (fgetline) would
// not give the cell back, null when it would: the byte 26 (the end of a file to it), a byte that
// needs the escape where there is none, a carriage return that ends the record (the reader takes
// it with the line feed after it as one line end), or an empty line, which it skips. The bytes
// are appended in any case.
const char* AppendDelimitedCell(std::string& out, std::string_view cell, const Delimiters& d, bool only_field,
                                bool ends_record);

// The bytes PutOrAppFile writes for `value` with the TS= text `dlmin` (null: none). `refused`,
// when given, gets why a cell would not read back (its column and row) and is left empty when
// every cell would.
std::string DelimitedText(const Data* value, const char* dlmin, std::string* refused);

// The bytes a COPY or APPEND writes (DelimitedText) into *text; false when a cell would not read
// back: system.filestatus "FALSE" and the reason as a script error.
bool ReadableDelimitedText(Variables& vars, Errors& errors, const Data* value, const char* dlmin, std::string* text);

// Writes (replacing the file only once the new content is complete) or appends; false on any
// failure, the old file then left as it was. A file replaced keeps its permission bits. No
// system.filestatus: the engine's own files, written whatever their cells hold.
bool WriteValueToFile(const std::string& path, const Data* value, const char* dlmin, bool append);

// COPY and APPEND with FILE=: false on failure (system.filestatus "FALSE", the message in
// errors), a table whose cells the TS= reader would not give back among them. The name is a
// physical path.
bool PutOrAppFile(Variables& vars, Errors& errors, std::string_view file_name, const Data* value, const char* dlmin,
                  int append);

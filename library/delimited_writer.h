// Writing values into files: verbatim, or as delimited records.
#pragma once

#include <string>
#include <string_view>

struct Variables;
struct Data;
struct Errors;

// The bytes PutOrAppFile writes for `value` with the TS= text `dlmin` (null: none).
std::string DelimitedText(const Data* value, const char* dlmin);

// Writes (replacing the file only once the new content is complete) or appends; false on any
// failure, the old file then left as it was. A file replaced keeps its permission bits. No
// system.filestatus: the engine's own files.
bool WriteValueToFile(const std::string& path, const Data* value, const char* dlmin, bool append);

// COPY and APPEND with FILE=: false on failure (system.filestatus "FALSE", the message in
// errors). The name is a physical path.
bool PutOrAppFile(Variables& vars, Errors& errors, std::string_view file_name, const Data* value, const char* dlmin,
                  int append);

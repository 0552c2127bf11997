// CSV conversion: delimited text to a table and back, in the engine's own dialect.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/data.h"

// A field reader: reads one field of `list` from *position, leaves *position after what it
// consumed (never past a line feed or delimiter that ends the field) and gives the field; an
// empty field is an empty cell.
using CSVFieldReader = std::string (*)(std::string_view list, char delim, char escape, std::size_t* position);

// Up to a line feed, the delimiter or the end; escape + delimiter stands for the delimiter.
std::string GetCSVStringWithoutQuotes(std::string_view list, char delim, char escape, std::size_t* position);
// Leading spaces and tabs skipped; a field in double quotes may hold delimiters and line feeds,
// escape + '"' stands for '"'; otherwise as GetCSVStringWithoutQuotes.
std::string GetCSVStringWithQuotes(std::string_view list, char delim, char escape, std::size_t* position);

// One row per line of the first cell's text; "ERROR" beyond 100,000 rows or 1,000 columns.
Data* CSVToTable(const Data* data, char delim, char escape, CSVFieldReader reader);
std::string TableToCSV(const Data* table, char delim, char escape, bool addquotes);

Data* CSVToTable1(const Data* list);                                                   // CSVTOTABLE(text)
Data* CSVToTable3(const Data* list, std::string_view delim, std::string_view escape);  // CSVTOTABLE(text, d, e)
struct Errors;
// TABLETOCSV(table) and TABLETOCSV(table, d, e): "ERROR" (the reason in errors) for a table
// CSVTOTABLE would not read back as it is.
Data* TableToCSV1(Errors& errors, const Data* table);
Data* TableToCSV3(Errors& errors, const Data* table, std::string_view delim, std::string_view escape);

// Reading files into values: a whole file as one text, a delimited file as a table, or chosen
// lines. Names are physical paths; callers resolve script names first. Member-host names
// (host:path) are taken as local names.
#pragma once

#include <string_view>
#include <vector>

struct Variables;
struct Data;
struct Errors;

// A delimited file as a table: each record a row, each field a cell; `delimstr` null means no
// specification (system.filestatus "FALSE" and "ERROR"). `rows`, when given, lists record
// numbers from 1. Empty text when there is no record; "ERROR" on a failure, its message in errors.
Data* GetCDTableNew(Variables& vars, Errors& errors, std::string_view infile, const char* delimstr, const Data* rows,
                    int fullfilename);
// The file named by the first cell: the whole text up to its first zero byte (`dlmin` null),
// or a table (GetCDTableNew). A file not found is a quiet script error.
Data* GetFile(Variables& vars, Errors& errors, const Data* file_name, const char* dlmin);
// The listed lines of a file, in ascending order, as one text; with `dlmin` the listed records.
Data* GetRow(Variables& vars, Errors& errors, std::string_view file_name, const Data* rows, const char* dlmin);

// GetCDTableNew without system.filestatus, for the engine's own files; *ok false on a failure,
// its message in errors.
Data* ReadDelimitedTable(Errors& errors, std::string_view path, std::string_view delimstr, const Data* rows, bool* ok);

// The legal whole numbers of at least 1 among the cells of a ROW= list, ascending.
std::vector<long> ListedLineNumbers(const Data* rows);

// Files that statements name: the script name in the first cell of a value, resolved to the
// private or public tree before the file services see it, or a name host:path on another member
// host, fetched from or sent to that host.
#pragma once

struct Variables;
struct Errors;
struct Data;
struct Session;
struct Settings;
struct Files;

// The whole text of the file (`delimiter` null) or the file read as a table; "ERROR" when it
// cannot be read.
Data* ReadScriptFile(Variables& vars, const Session& session, const Settings& settings, Files& files, Errors& errors,
                     const Data* name, const char* delimiter);
// The lines (or, with a delimiter, the records) that the ROW= list selects.
Data* ReadScriptRows(Variables& vars, const Settings& settings, Files& files, Errors& errors, const Data* name,
                     const Data* rows, const char* delimiter);
// COPY and APPEND with FILE=: the value written (append 0) or appended to the file, verbatim or
// with the TS= text `delimiter`. False on failure, with system.filestatus "FALSE".
bool WriteScriptFile(Variables& vars, const Settings& settings, Files& files, Errors& errors, const Data* name,
                     const Data* value, const char* delimiter, int append);
// The first cell of a TS= value, or null without one.
const char* DelimiterText(const Data* delimiter);

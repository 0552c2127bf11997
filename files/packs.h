// The pack built-ins: writing a pack file of files and directory trees of both file trees,
// unpacking it, extracting one entry, and reading its header and entry list.
#pragma once

#include "files/file_context.h"

struct Data;

// A status table, "TRUE" over "OK" or "FALSE" over a message; a lone "FALSE" in a sandbox.
Data* SysPack(const FileContext& cx, Data* packfile, Data* filetable, Data* spectable);
Data* SysUnPack(const FileContext& cx, Data* packfile, Data* dirname);
Data* SysUnPackFiles(const FileContext& cx, Data* packfile, Data* dirname, Data* filelist);
Data* SysUnPackFile(const FileContext& cx, Data* packfile, Data* srcfile, Data* destfile);
// "TRUE" or "FALSE".
Data* SysIsPackFile(const FileContext& cx, Data* packfile);
Data* SysIsInPackFile(const FileContext& cx, Data* packfile, Data* filename);
// The five header values (default directory, icon file, icon name, start page, version) in one
// column, or the status table of the failure.
Data* SysPackStat(const FileContext& cx, Data* packfile);
// A row per entry: name, kind, size; or the status table of the failure.
Data* SysPackList(const FileContext& cx, Data* packfile);

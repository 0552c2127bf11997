// The pack built-ins: writing a pack file of files and directory trees of both file trees,
// unpacking it, extracting one entry, and reading its header and entry list.
#pragma once

struct Data;
struct Errors;
struct Settings;
struct Files;

// A status table, "TRUE" over "OK" or "FALSE" over a message; a lone "FALSE" in a sandbox.
Data* SysPack(const Settings& settings, Files& files, Data* packfile, Data* filetable, Data* spectable);
Data* SysUnPack(const Settings& settings, Files& files, Errors& errors, Data* packfile, Data* dirname);
Data* SysUnPackFiles(const Settings& settings, Files& files, Errors& errors, Data* packfile, Data* dirname,
                     Data* filelist);
Data* SysUnPackFile(const Settings& settings, Files& files, Errors& errors, Data* packfile, Data* srcfile,
                    Data* destfile);
// "TRUE" or "FALSE".
Data* SysIsPackFile(const Settings& settings, Files& files, Errors& errors, Data* packfile);
Data* SysIsInPackFile(const Settings& settings, Files& files, Errors& errors, Data* packfile, Data* filename);
// The five header values (default directory, icon file, icon name, start page, version) in one
// column, or the status table of the failure.
Data* SysPackStat(const Settings& settings, Files& files, Errors& errors, Data* packfile);
// A row per entry: name, kind, size; or the status table of the failure.
Data* SysPackList(const Settings& settings, Files& files, Errors& errors, Data* packfile);

// FILEOPEN, FILEREAD and FILECLOSE: up to five text files a page reads line by line, each known
// by the name it was opened with; and DIRNAME.
#pragma once

#include <string>
#include <vector>

#include "core/guarded_file.h"
#include "files/file_context.h"

struct Data;
struct Files;

struct OpenScriptFile {
  std::string name;  // as the page gave it
  GuardedFile file;
};

// The request's open files, in the order they were opened.
struct ScriptHandles {
  std::vector<OpenScriptFile> files;

  std::vector<OpenScriptFile>::iterator Find(const std::string& name);
};

// "TRUE", or the text "Too Many Open Files", "No File Name" or "File Open Failed".
Data* do_openfile(const FileContext& cx, Data* arg1);
// "TRUE", or "No Open Files", "No File Name" or "File Handle Not Found" (names compared
// without regard to case).
Data* do_closefile(Files& files, Data* arg1);
// The next line without its line end (a CR before the LF dropped), in pieces of at most 255
// characters; the empty table at the end. The variable fileresults holds "TRUE" over "OK", or
// "FALSE" over "EOF" or "File Handle Not Found". The empty name reads the console on the
// command line and an empty line in a web request.
Data* do_getstring(const FileContext& cx, Data* arg1);
// The text up to and including its last '/' or '\'; the empty text when there is none;
// "ERROR" for the empty text.
Data* do_dirname(Data* arg1);

// ISFILE and ISDIR on local names (physical paths; the caller resolves script names).
#pragma once

#include <string_view>

struct Data;

// "TRUE" when the name opens for reading as a file (a directory is no file), else "FALSE".
Data* f_isfile(std::string_view filename);
// "TRUE" when either side's name is a directory; "FALSE" for an empty public name.
Data* f_isdir(std::string_view privatename, std::string_view publicname);

// FILECRAM and FILEUNCRAM: one file compressed into another in the ZQR format, and back.
#pragma once

#include "files/file_context.h"

struct Data;

// The empty text with TAGRESULTS "TRUE" over "OK"; "ERROR" with "FALSE" and the reason.
Data* do_compress(const FileContext& cx, Data* infile, Data* outfile);
Data* do_decompress(const FileContext& cx, Data* infile, Data* outfile);

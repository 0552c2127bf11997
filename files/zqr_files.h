// FILECRAM and FILEUNCRAM: one file compressed into another in the ZQR format, and back.
#pragma once

#include <cstddef>

#include "files/file_context.h"

struct Data;
struct Settings;

// The most bytes that ZQR data of `packed` bytes may expand to: the UncramLimit, or UncramRatio
// times its size and the allowance every input has, whichever is less.
std::size_t ExpansionBound(const Settings& settings, std::size_t packed);

// The empty text with TAGRESULTS "TRUE" over "OK"; "ERROR" with "FALSE" and the reason.
Data* do_compress(const FileContext& cx, Data* infile, Data* outfile);
Data* do_decompress(const FileContext& cx, Data* infile, Data* outfile);

// FILECRAM and FILEUNCRAM: one file compressed into another in the ZQR format, and back.
#pragma once

struct Data;
struct Settings;

// The empty text with TAGRESULTS "TRUE" over "OK"; "ERROR" with "FALSE" and the reason.
Data* do_compress(const Settings& settings, Data* infile, Data* outfile);
Data* do_decompress(const Settings& settings, Data* infile, Data* outfile);

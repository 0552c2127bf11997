// FILECRAM and FILEUNCRAM: one file compressed into another in the ZQR format, and back.
#pragma once

struct Variables;
struct Data;
struct Settings;
struct Files;

// The empty text with TAGRESULTS "TRUE" over "OK"; "ERROR" with "FALSE" and the reason.
Data* do_compress(Variables& vars, const Settings& settings, Files& files, Data* infile, Data* outfile);
Data* do_decompress(Variables& vars, const Settings& settings, Files& files, Data* infile, Data* outfile);

// FILECRAM and FILEUNCRAM: one file compressed into another in the ZQR format, and back.
#pragma once

struct Data;

// The empty text with TAGRESULTS "TRUE" over "OK"; "ERROR" with "FALSE" and the reason.
Data* do_compress(Data* infile, Data* outfile);
Data* do_decompress(Data* infile, Data* outfile);

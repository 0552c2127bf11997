// FILEINDEX: the word file of a text or HTML page for a search index.
#pragma once

#include "files/file_context.h"

struct Data;

// A one-column table: "TRUE" over the page title (empty for text files), or "FALSE" over a
// message.
Data* UniqueWords(const FileContext& cx, Data* infile, Data* outfile, Data* filetag, Data* inflag, Data* outflag);

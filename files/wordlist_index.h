// FILEINDEX: the word file of a text or HTML page for a search index.
#pragma once

struct Data;
struct Settings;
struct Files;

// A one-column table: "TRUE" over the page title (empty for text files), or "FALSE" over a
// message.
Data* UniqueWords(const Settings& settings, Files& files, Data* infile, Data* outfile, Data* filetag, Data* inflag,
                  Data* outflag);

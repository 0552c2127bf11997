// The files of the image built-ins: names resolved in the trees, GIF files read and written.
#pragma once

#include <string>
#include <string_view>

#include "core/data.h"

struct FileContext;
struct Files;
struct Settings;

// The physical name of a file-name argument; false for a table or a name that resolves to none.
bool ResolveImageFile(const Settings& settings, Files& files, const Data* filename, int kud_access_type,
                      std::string* physical);
// The GIF file a file-name argument names, not yet remapped; null, with the reason in
// TAGRESULTS, when it is no GIF file, cannot be read or is refused. *rest (when given) receives
// the bytes after the GIF's trailer.
Data* LoadGifFile(const FileContext& cx, const Data* filename, std::string* rest);
// Writes the bytes as the file and answers "TRUE"; an existing file stays as it was when that
// fails, and the answer is "FALSE" with the reason in TAGRESULTS.
Data* SaveImageFile(const FileContext& cx, const Data* filename, std::string_view bytes);
// A new GIF as GIFNEW makes it: the fixed palette, a 0 x 0 screen and one control block.
Data* NewGifValue();

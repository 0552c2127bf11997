// Repair of the split between the trees: a file moved to the side where it belongs.
#pragma once

#include <string_view>

#include "files/file_context.h"

struct Data;

// Moves the public copy to the private tree unless a private one exists: "TRUE" when the file
// is private afterwards, else "FALSE"; host:path asks the member host ("fixprivate"), "ERROR"
// when that fails.
Data* f_fixprivate(const FileContext& cx, std::string_view filename);
// The same towards the public tree ("fixpublic").
Data* f_fixpublic(const FileContext& cx, std::string_view filename);
// Leaves one copy, on the side the name belongs to: with copies in both trees the public one
// is deleted; a single copy on the wrong side is moved. "TRUE", or "FALSE" when there is no
// copy or an action fails. Local names only.
Data* f_fixfile(const FileContext& cx, std::string_view filename);

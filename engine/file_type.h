// The kind of a link target, from its extension.
#pragma once

#include <string_view>

constexpr int kBranchPage = 1;
constexpr int kBranchOverlay = 2;
constexpr int kBranchImageMap = 3;
constexpr int kBranchOtherFile = 4;

// The last '.' before the first blank (or the end): none 2 (an overlay of the current page);
// the upper-cased text after it holds "HTM" 1; else "MAP" 3; else 4.
int getfiletype(std::string_view filename);
// A sub-application's descriptor (a name ending in ".kud"), and its way back ("kudreturn.kud").
bool IsKudLink(std::string_view filename);
bool IsKudReturnLink(std::string_view filename);

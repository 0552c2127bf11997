// Folding "." and ".." steps out of a path, and the test an archive entry name must pass before
// it is unpacked below a directory.
#pragma once

#include <string>
#include <string_view>

// Folds "." and ".." steps ("a/b/../c" is "a/c"); a ".." at the start of an absolute name
// removes only itself. Backslashes count as '/'.
std::string FoldParentSteps(std::string_view name);

// The entry name folded, when it stays below the directory it is unpacked into: no absolute
// name, no '..' that climbs out, nothing the system would read differently (a NUL).
bool FoldedEntryName(std::string_view name, std::string* folded);

// Whether a name still leads to a file known by its device and inode numbers.
#pragma once

#include <string>

// One statx that asks for no times: a stat that reads them makes the file system keep finer
// times, so that every later write of the file costs an inode update. With `size`, the same
// look-up gives the file's size when it is the one named (-1 when the system cannot tell).
bool NamesFile(const std::string& path, unsigned long long device, unsigned long long inode, long long* size = nullptr);

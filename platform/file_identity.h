// Whether a name still leads to a file known by its device and inode numbers.
#pragma once

#include <string>

// One statx that asks for no times: a stat that reads them makes the file system keep finer
// times, so that every later write of the file costs an inode update.
bool NamesFile(const std::string& path, unsigned long long device, unsigned long long inode);

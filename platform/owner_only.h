// The modes of what only the site's own account may read or change: the session cache, the
// staff password and karvis.conf. The engine and the setup program set their umask to 022, so
// these are the modes such files and folders get.
#pragma once

#include <string>

#include "platform/owned_file.h"

constexpr unsigned kOwnerOnlyFile = 0600;
constexpr unsigned kOwnerOnlyFolder = 0700;

// Creates `path` afresh (emptied when it exists) as a file of its owner only, opened with the
// fopen `mode` ("wb", "w+b"), closed on exec; empty when it cannot be created.
OwnedFile CreateOwnerOnly(const std::string& path, const char* mode);

// Makes the folder `path` for its owner only; one already there is left as it is.
void MakeOwnerOnlyFolder(const std::string& path);

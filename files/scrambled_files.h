// FILESCRAMBLE, FILEUNSCRAMBLE and ISSCRAMBLE: encoding page files in place and telling
// encoded ones apart.
#pragma once

#include <string>
#include <string_view>

#include "files/file_context.h"

struct Data;
struct Settings;

// The text that identifies this installation in the files it encodes: ENCHost, else the
// configured domain name.
std::string InstallationIdentity(const Settings& settings);

// "TRUE" when the file is encoded (or already was); "ERROR" for a missing or unusable name or
// product name, or a file that cannot be read or replaced.
Data* sys_enc(const FileContext& cx, std::string_view myinfilename, std::string_view productname,
              std::string_view message);
// "TRUE" when the file is plain afterwards, "FALSE" for a file another installation encoded,
// "ERROR" when it cannot be read, decoded or replaced.
Data* sys_unenc(const FileContext& cx, std::string_view myinfilename);
// "TRUE" when the file begins with the encoded-page marker, else "FALSE".
Data* sys_isscramble(const FileContext& cx, std::string_view filename);

// Files as mail attachments: read whole, and standard base64 (A-Z a-z 0-9 '+' '/', pad '=') in
// lines of 72 characters, each ended by a line feed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct Errors;
struct Files;
struct Settings;

std::string EncodeStandardBase64(std::string_view bytes);

// The file of a script path, encoded (doencode) or its raw bytes; nothing with the message in
// errors ("error opening input file: name", "attached file is empty", ...) on failure.
std::optional<std::string> EncodeAttach(const Settings& settings, Files& files, Errors& errors,
                                        std::string_view attachFile, bool doencode);

#include "core/errors.h"

// Placeholder until the delimited-file functions land.
void ErrorLog(std::string_view errortype, std::string_view errortext) {}

// The rolling logs under /system/error in the private tree.
#pragma once

#include <string_view>

struct Variables;

// Appends one entry to /system/error/<errortype>; errmsg is unchanged by the call. Installed
// as the value layer's ErrorLog.
void WriteErrorLog(Variables& vars, std::string_view errortype, std::string_view errortext);

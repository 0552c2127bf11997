// The rolling logs under /system/error in the private tree.
#pragma once

#include <string_view>

struct ClockContext;

// Appends one entry, stamped with the request clock, to /system/error/<errortype>; errmsg is
// unchanged by the call. Installed as the value layer's ErrorLog.
void WriteErrorLog(const ClockContext& cx, std::string_view errortype, std::string_view errortext);

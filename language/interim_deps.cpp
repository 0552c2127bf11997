// Interim stand-ins; see interim_deps.h.
#include "language/interim_deps.h"

#include <unistd.h>

#include "core/mystring.h"
#include "platform/random15.h"

// ---------------------------------------------------------------- links, pushes and system values

Data* GetLink(const char*, const char*, const char*, const char*, const char*, const char*) {
  return DataCreateError("GetLink");
}
Data* do_filepushlink(const char*, const char*, const char*, const char*) { return DataCreateError("do_filepushlink"); }
Data* do_filepush(const char*, const char*) { return DataCreateFalse(); }
Data* do_webpush(const char*, const char*) { return DataCreateError("do_webpush"); }

Data* GetEnv(Data* name) {
  const char* value = ourGetenv(name->first().c_str());
  return value ? DataCreateString(value, "GetEnv") : DataCreateError("GetEnv");
}

Data* FSleep(Data* milliseconds) {
  const std::string& text = milliseconds->first();
  std::size_t i = text.find_first_not_of(' ');
  std::size_t j = text.find_last_not_of(' ');
  if (i == std::string::npos) return DataCreateError("FSleep");
  long ms = 0;
  for (std::size_t k = i; k <= j; ++k) {
    if (!IsAsciiDigit(text[k])) return DataCreateError("FSleep");
    ms = ms * 10 + (text[k] - '0');
    if (ms > 3600000) ms = 3600000;
  }
  usleep(static_cast<useconds_t>(ms) * 1000);
  return DataCreateTrue();
}


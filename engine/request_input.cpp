// The request's form input: the method, then the query string or the POST body.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "engine/form_input.h"
#include "language/run.h"
#include "settings/config.h"

std::string ReadBody(std::size_t length) {
  CheckAllocation(length, "request body");
  std::string body;
  char chunk[65536];
  while (body.size() < length) {
    ssize_t n = ::read(0, chunk, std::min(sizeof chunk, length - body.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    body.append(chunk, static_cast<std::size_t>(n));
  }
  return body;
}

namespace {

// #FHTML, once per session: what the method step looked at first.
void SetFirstRequestText(std::string_view text) {
  Data* fhtml = GetData(CurrentRun().vars, "#FHTML");
  bool unset = DataIsError(fhtml);
  DataFreeIfNecessary(fhtml);
  if (unset) EnginePutData(CurrentRun().vars, "#FHTML", DataCreateString(text));
}

}  // namespace

void ReadRequestInput(EngineForms& forms, bool force_get) {
  const char* method = force_get ? "GET" : ourGetenv("REQUEST_METHOD");
  if (!method) exit_message("Request Method return NULL-common");
  std::string_view m = method;
  if (m == "GET") {
    if (RunErrors().doing_command_line) return;
    const char* query = ourGetenv("QUERY_STRING");
    std::string copy = query ? query : "";
    SetFirstRequestText(copy);
    if (!copy.empty()) parse_query(forms, copy);
    return;
  }
  if (m == "POST") {
    const char* length = ourGetenv("CONTENT_LENGTH");
    if (!length) exit_message("CONTENT_LENGTH Is Missing-common.");
    errno = 0;
    long n = std::strtol(length, nullptr, 10);
    // Refused before a byte is read: the run ends and the session stays as it was.
    if (errno == ERANGE || n > CurrentRun().settings.config.requestbodylimit)
      exit_message(Fmt("Request body of %s bytes is larger than the limit of %d bytes", MessageText(Excerpt(length)).c_str(),
                       CurrentRun().settings.config.requestbodylimit));
    std::string body = n > 0 ? ReadBody(static_cast<std::size_t>(n)) : std::string();
    const char* type = ourGetenv("CONTENT_TYPE");
    if (!type) exit_message("No CONTENT_TYPE For Post Method-common");
    SetFirstRequestText(type);
    if (std::string_view(type).substr(0, 19) == "multipart/form-data") parse_upload(forms, body, BoundaryParameter(type));
    else parse_query(forms, body);
    return;
  }
  exit_message("Only GET Or POST Methods Accepted");
}

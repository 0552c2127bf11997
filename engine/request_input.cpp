// The request's form input: the method, then the query string or the POST body.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/mystring.h"
#include "core/run_limit.h"
#include "core/variables.h"
#include "engine/engine_state.h"
#include "engine/form_input.h"
#include "language/run.h"
#include "settings/config.h"

namespace {

// How often a wait for the body looks whether the run is past its bound.
constexpr int kInputPollMillis = 200;

// Reads what standard input has, after waiting for it within the run's bound (when given one).
ssize_t ReadInput(char* buffer, std::size_t size, const InputDeadline* deadline) {
  for (;;) {
    if (deadline) {
      CheckRunLimit(deadline->limit, deadline->output);
      pollfd input{0, POLLIN, 0};
      int ready = ::poll(&input, 1, kInputPollMillis);
      if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    }
    ssize_t n = ::read(0, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

}  // namespace

bool ReadBodyPiece(std::size_t length, std::string& body, const InputDeadline* deadline) {
  CheckAllocation(length, "request body");
  char chunk[65536];
  if (body.size() >= length) return false;
  ssize_t n = ReadInput(chunk, std::min(sizeof chunk, length - body.size()), deadline);
  if (n <= 0) return false;
  body.append(chunk, static_cast<std::size_t>(n));
  return true;
}

BodyPieces StandardInputPieces(std::size_t length, const InputDeadline& deadline) {
  return [left = length, &deadline](std::string& window) mutable {
    constexpr std::size_t kPiece = 256 * 1024;
    if (left == 0) return false;
    const std::size_t before = window.size();
    const std::size_t want = std::min(left, kPiece);
    window.resize(before + want);
    ssize_t n = ReadInput(window.data() + before, want, &deadline);
    window.resize(before + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n <= 0) {
      left = 0;
      return false;
    }
    left -= static_cast<std::size_t>(n);
    return true;
  };
}

std::string ReadBody(std::size_t length, const InputDeadline* deadline) {
  std::string body;
  while (ReadBodyPiece(length, body, deadline)) {}
  return body;
}

BodyLength CheckBodyLength(const char* content_length, int limit) {
  BodyLength length;
  errno = 0;
  length.bytes = std::strtol(content_length, nullptr, 10);
  if (errno == ERANGE || length.bytes > limit)
    length.refusal = Fmt("Request body of %s bytes is larger than the limit of %d bytes",
                         MessageText(Excerpt(content_length)).c_str(), limit);
  return length;
}

namespace {

// #FHTML, once per session: what the method step looked at first.
void SetFirstRequestText(Variables& vars, std::string_view text) {
  Data* fhtml = GetData(vars, "#FHTML");
  bool unset = DataIsError(fhtml);
  DataFreeIfNecessary(fhtml);
  if (unset) EnginePutData(vars, "#FHTML", DataCreateString(text));
}

}  // namespace

void ReadRequestInput(Run& run, bool force_get) {
  EngineForms& forms = run.engine->forms;
  const char* method = force_get ? "GET" : ourGetenv("REQUEST_METHOD");
  if (!method) exit_message("Request Method return NULL-common");
  std::string_view m = method;
  if (m == "GET") {
    if (run.errors.doing_command_line) return;
    const char* query = ourGetenv("QUERY_STRING");
    std::string copy = query ? query : "";
    SetFirstRequestText(run.vars, copy);
    if (!copy.empty()) parse_query(forms, run.vars, copy);
    return;
  }
  if (m == "POST") {
    const char* length = ourGetenv("CONTENT_LENGTH");
    if (!length) exit_message("CONTENT_LENGTH Is Missing-common.");
    // Refused before a byte is read: the run ends and the session stays as it was.
    BodyLength n = CheckBodyLength(length, run.settings.config.requestbodylimit);
    if (!n.refusal.empty()) exit_message(n.refusal);
    const std::size_t bytes = n.bytes > 0 ? static_cast<std::size_t>(n.bytes) : 0;
    const char* type = ourGetenv("CONTENT_TYPE");
    if (!type) exit_message("No CONTENT_TYPE For Post Method-common");
    SetFirstRequestText(run.vars, type);
    // The body is read within the run's bound: a client that sends it slowly holds no process
    // past it.
    const InputDeadline deadline{run.limit, run.output};
    // A multipart body is decoded as it comes, so an upload is never held whole.
    if (std::string_view(type).substr(0, 19) == "multipart/form-data")
      parse_upload(forms, run.vars, run.settings, run.files, StandardInputPieces(bytes, deadline),
                   BoundaryParameter(type));
    else parse_query(forms, run.vars, ReadBody(bytes, &deadline));
    return;
  }
  exit_message("Only GET Or POST Methods Accepted");
}

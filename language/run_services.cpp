/*
 * Each service forwards to a free function of a lower part, adding whatever state of the bound run
 * that function needs, so the callers in errors, files and variables need not know Run itself.
 */
#include "language/run_services.h"

#include "files/path_resolver.h"
#include "images/gif_value.h"
#include "language/run.h"
#include "library/clock_context.h"
#include "library/error_log.h"
#include "net/member_client.h"
#include "net/net_context.h"

namespace {
// The network part of the run, with the variables and files part of the caller.
NetContext NetOf(Run& run, Variables& vars, Files& files) {
  // Only settings, sockets, errors and clock come from the run; run.vars and run.files are not
  // consulted, so a caller's own parts take effect.
  return {vars, run.settings, run.net, files, run.errors, run.clock};
}
}  // namespace

void RunServices::Log(std::string_view type, std::string_view text) {
  // Here the variables are the run's own, since the caller passes none; the context is a temporary
  // that ends with this statement.
  WriteErrorLog(ClockContext{run_.vars, run_.settings, run_.errors, run_.clock}, type, text);
}

std::string RunServices::ScriptPaths(std::string_view message) { return ScriptPathsIn(run_.settings, message); }

bool RunServices::Call(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
                       const std::vector<std::string>& fields, Data** out1, Data** out2) {
  return MemberHostCall(NetOf(run_, vars, files), host, reqtype, fields, out1, out2);
}

bool RunServices::GetFile(Variables& vars, Files& files, const std::string& host, const std::string& path, long offset,
                          long length, std::string* block, long* filelength) {
  return MemberHostGetFile(NetOf(run_, vars, files), host, path, offset, length, block, filelength);
}

// Uses nothing of run_: the reader is the only input.
Data* RunServices::ReadImage(ByteReader& in) { return DataReadFromFileGIF(in); }

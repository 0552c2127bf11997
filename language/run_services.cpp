#include "language/run_services.h"

#include "files/path_resolver.h"
#include "language/run.h"
#include "library/error_log.h"
#include "net/member_client.h"

void RunServices::Log(std::string_view type, std::string_view text) {
  WriteErrorLog(run_.vars, run_.settings, run_.errors, run_.clock, type, text);
}

std::string RunServices::ScriptPaths(std::string_view message) { return ScriptPathsIn(run_.settings, message); }

int RunServices::Call(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
                      const std::vector<std::string>& fields, Data** out1, Data** out2) {
  return MemberHostCall(vars, run_.settings, run_.net, files, run_.errors, host, reqtype, fields, out1, out2);
}

long RunServices::GetFile(Variables& vars, Files& files, const std::string& host, const std::string& path, long offset,
                          long length, std::string* block, long* filelength) {
  return MemberHostGetFile(vars, run_.settings, run_.net, files, run_.errors, host, path, offset, length, block,
                           filelength);
}

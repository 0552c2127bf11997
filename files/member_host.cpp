#include "files/member_host.h"

#include "core/data.h"
#include "files/network_path.h"
#include "files/sandbox.h"
#include "files/tag_results.h"

MemberHostCalls member_host_calls;

namespace {
// What the client answers for a host it has no member-host file for.
void Unreachable(const std::string& host) {
  SetTagResults("FALSE", "Bad or Missing Config file for remote host " + host);
}

// A sub-application reaches no other member host, whichever built-in asks.
bool RefusedInSandbox(Files& files) {
  if (!InSandbox(files)) return false;
  SetTagResults("FALSE", kMemberHostRefused);
  return true;
}
}  // namespace

int CallClusterFunc(Files& files, const std::string& host, const std::string& reqtype, const std::vector<std::string>& fields,
                    Data** out1, Data** out2) {
  *out1 = nullptr;
  *out2 = nullptr;
  if (RefusedInSandbox(files)) return -1;
  if (member_host_calls.call) return member_host_calls.call(files, host, reqtype, fields, out1, out2);
  Unreachable(host);
  return -1;
}

long GetClusterFile(Files& files, const std::string& host, const std::string& path, long offset, long length, std::string* block,
                    long* filelength) {
  if (RefusedInSandbox(files)) return -1;
  if (member_host_calls.get_file) return member_host_calls.get_file(files, host, path, offset, length, block, filelength);
  Unreachable(host);
  return -1;
}

Data* ForwardToMemberHost(Files& files, const std::string& host, const std::string& reqtype,
                          const std::vector<std::string>& fields, const char* on_failure) {
  Data* first = nullptr;
  Data* second = nullptr;
  if (CallClusterFunc(files, host, reqtype, fields, &first, &second) != 0) {
    return std::string_view(on_failure) == "FALSE" ? DataCreateFalse() : DataCreateError("ForwardToMemberHost");
  }
  if (second) DataFree(second, "ForwardToMemberHost");
  return first ? first : DataCreateText();
}

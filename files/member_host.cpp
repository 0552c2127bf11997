/*
 * Calls to another member host pass through CallClusterFunc or GetClusterFile. Both refuse a
 * barred run first, then hand the call to the link if there is one, and otherwise report the host
 * as unreachable. The other two functions build on them and so inherit the same refusals.
 */
#include "files/member_host.h"

#include "core/data.h"
#include "files/files_part.h"
#include "files/network_path.h"
#include "files/tag_results.h"

namespace {
// What the client answers for a host it has no member-host file for.
void Unreachable(Variables& vars, const std::string& host) {
  SetTagResults(vars, "FALSE", "Bad or Missing Config file for remote host " + host);
}

// Where member hosts are barred, none is reached, whichever built-in asks.
bool RefusedWhereBarred(Variables& vars, Files& files) {
  if (!MemberHostsBarred(files)) return false;
  SetTagResults(vars, "FALSE", kMemberHostRefused);
  return true;
}
}  // namespace

bool CallClusterFunc(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
                     const std::vector<std::string>& fields, Data** out1, Data** out2) {
  *out1 = nullptr;
  *out2 = nullptr;
  // Both results are null by now, so a refusal leaves the caller nothing to free.
  if (RefusedWhereBarred(vars, files)) return false;
  if (files.member_hosts) return files.member_hosts->Call(vars, files, host, reqtype, fields, out1, out2);
  Unreachable(vars, host);
  return false;
}

bool GetClusterFile(Variables& vars, Files& files, const std::string& host, const std::string& path, long offset,
                    long length, std::string* block, long* filelength) {
  if (RefusedWhereBarred(vars, files)) return false;
  if (files.member_hosts)
    return files.member_hosts->GetFile(vars, files, host, path, offset, length, block, filelength);
  Unreachable(vars, host);
  return false;
}

bool GetWholeClusterFile(Variables& vars, Files& files, const std::string& host, const std::string& path,
                         std::string* bytes) {
  long filelength = 0;
  // Offset 0 with length 0 asks for everything from the start to the end.
  if (!GetClusterFile(vars, files, host, path, 0, 0, bytes, &filelength)) return false;
  // 900 bytes of a file said to hold 1000 count as a failure, though `bytes` keeps what came.
  if (static_cast<long>(bytes->size()) == filelength) return true;
  SetTagResults(vars, "FALSE", "Complete Remote File Was Not Recieved");
  return false;
}

Data* ForwardToMemberHost(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
                          const std::vector<std::string>& fields, const char* on_failure) {
  Data* first = nullptr;
  Data* second = nullptr;
  if (!CallClusterFunc(vars, files, host, reqtype, fields, &first, &second)) {
    // The text is compared, not the pointer; any word but "FALSE" gives ERROR.
    return std::string_view(on_failure) == "FALSE" ? DataCreateFalse() : DataCreateError();
  }
  // Callers get the first table only, so the second is freed here. If no first table came, an
  // empty one stands in and success never returns null.
  if (second) DataFree(second);
  return first ? first : DataCreateText();
}

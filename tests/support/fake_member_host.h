// A member host a test stands in for: each call it is given a function for goes there, the
// others to the run's own client.
#pragma once

#include <string>
#include <vector>

#include "files/member_host.h"
#include "language/run.h"

class FakeMemberHost final : public MemberHostLink {
 public:
  using CallFunction = bool (*)(Variables&, Files&, const std::string&, const std::string&,
                                const std::vector<std::string>&, Data**, Data**);
  using GetFileFunction = bool (*)(Variables&, Files&, const std::string&, const std::string&, long, long, std::string*,
                                   long*);

  // Stands in for the current run's member hosts while it lives.
  FakeMemberHost(CallFunction call, GetFileFunction get_file) : call_(call), get_file_(get_file) {
    CurrentRun().files.member_hosts = this;
  }
  ~FakeMemberHost() { CurrentRun().files.member_hosts = &CurrentRun().services; }
  FakeMemberHost(const FakeMemberHost&) = delete;
  FakeMemberHost& operator=(const FakeMemberHost&) = delete;

  bool Call(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
            const std::vector<std::string>& fields, Data** out1, Data** out2) override {
    if (!call_) return CurrentRun().services.Call(vars, files, host, reqtype, fields, out1, out2);
    return call_(vars, files, host, reqtype, fields, out1, out2);
  }
  bool GetFile(Variables& vars, Files& files, const std::string& host, const std::string& path, long offset,
               long length, std::string* block, long* filelength) override {
    if (!get_file_) return CurrentRun().services.GetFile(vars, files, host, path, offset, length, block, filelength);
    return get_file_(vars, files, host, path, offset, length, block, filelength);
  }

 private:
  CallFunction call_;
  GetFileFunction get_file_;
};

// The services the run lends the parts below the language (language/run.h links them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/variable_file.h"
#include "files/member_host.h"

struct Run;

// What the parts below the language ask of the run they belong to: a log entry on the run's
// clock, a message's script paths, another member host reached over the run's network part, the
// image values of the session's variable file. The run links it into the parts that ask
// (errors, files, variables), as an interpreter's state carries its allocator.
class RunServices final : public ErrorServices, public MemberHostLink, public ImageRecordReader {
 public:
  explicit RunServices(Run& run) : run_(run) {}
  void Log(std::string_view type, std::string_view text) override;
  std::string ScriptPaths(std::string_view message) override;
  bool Call(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
            const std::vector<std::string>& fields, Data** out1, Data** out2) override;
  bool GetFile(Variables& vars, Files& files, const std::string& host, const std::string& path, long offset,
               long length, std::string* block, long* filelength) override;
  Data* ReadImage(ByteReader& in) override;

 private:
  Run& run_;
};

#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "core/errors.h"
#include "core/output.h"
#include "core/variables.h"
#include "engine/session_services.h"
#include "language/grammar_actions.h"
#include "language/parse_frames.h"
#include "language/run.h"
#include "language/scanner.h"
#include "settings/config.h"
#include "settings/current_directory.h"

namespace {

// The engine's page services without its session's: an input's run has no session to keep, and
// its end leaves the run instead of the process.
class FuzzServices final : public SessionServices {
 public:
  using SessionServices::SessionServices;
  void UnlockProgram() override {}
  void PushSession() override {}
  void RedirectSession(std::string&) override {}
  void Ending(int code) override { throw FuzzExit{code}; }
};

// Removes the scratch installation when the fuzzer exits, so runs over the corpora leave no
// folders behind. A crash keeps it, beside the input that caused it.
struct RemovedAtExit {
  std::string path;
  ~RemovedAtExit() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::string MakeInstallation() {
  char tmpl[] = "/tmp/karvis-fuzz-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (!dir) FuzzFail("cannot make the scratch installation");
  static const RemovedAtExit scratch{dir};
  std::filesystem::create_directories(std::filesystem::path(dir) / "system/conf");
  if (::chdir(dir) != 0) FuzzFail("cannot enter the scratch installation");
  // The engine's output is of no interest; libFuzzer reports on standard error.
  int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, STDOUT_FILENO);
  ::unsetenv("PATH_INFO");
  ::unsetenv("GATEWAY_INTERFACE");
  ::unsetenv("REQUEST_METHOD");
  static EngineRun<FuzzServices> program;  // the run every input starts from
  SetCurrentRun(program.run);
  return dir;
}

}  // namespace

const std::string& FuzzInstallation() {
  static const std::string root = MakeInstallation();
  return root;
}

const std::string& FuzzTrees() {
  static const std::string root = [] {
    const std::string& installation = FuzzInstallation();
    std::filesystem::create_directories(installation + "/priv");
    std::filesystem::create_directories(installation + "/pub");
    CurrentRun().settings.config.pathhtml = installation + "/priv";
    CurrentRun().settings.config.physicalpathpublic = installation + "/pub";
    CurrentRun().settings.config.UseRelativePath = "Y";
    return installation;
  }();
  return root;
}

void FuzzResetRun() {
  Parse& parse = CurrentRun().parse;
  while (parse.parsestruct) PopParseStruct(parse);
  ResetGrammarState(parse);
  // Freed in place: the scopes' generation goes on counting, so a name slot the scanner kept
  // from this input cannot pass for one of the next.
  FreeAllVariableTables(CurrentRun().vars);
  yy_init_flex(parse);
  RunErrors().errorlist.clear();
  // The output holds its services by reference: it is made anew in place around them.
  Output& output = CurrentRun().output;
  ExitServices& services = output.services;
  std::destroy_at(&output);
  std::construct_at(&output, services);
  parse.file_exit.clear();
  parse.gotocounter = 0;
}

void FuzzWriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void FuzzFail(const char* what) {
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

#include "engine/engine_hooks.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_services.h"
#include "core/data.h"
#include "core/errors.h"
#include "core/output.h"
#include "database/db_frame.h"
#include "database/db_handles.h"
#include "engine/display_buffer.h"
#include "engine/engine_state.h"
#include "engine/history.h"
#include "engine/link_prefixes.h"
#include "engine/minted_link.h"
#include "engine/routing.h"
#include "engine/session_link.h"
#include "files/member_host.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "files/system_values.h"
#include "images/gif_value.h"
#include "language/core_builtins.h"
#include "language/page_state.h"
#include "language/run.h"
#include "language/script_files.h"
#include "library/clock_offset.h"
#include "library/date_formats.h"
#include "library/error_log.h"
#include "net/member_client.h"
#include "net/smtp_send.h"
#include "settings/config.h"

namespace {

std::string SessionTimeText() {
  Run& run = CurrentRun();
  ClockState& clock = run.clock;
  int saved = clock.use_no_time_offset;
  clock.use_no_time_offset = 1;
  Data* now = Now(run.vars, run.settings, run.errors, clock, TagResults::kNone);
  clock.use_no_time_offset = saved;
  std::string text = now->first();
  DataFree(now);
  return text;
}

std::int64_t SessionTimeoutMinutes() { return CurrentRun().settings.config.timedif; }

bool SandboxOn() { return InSandbox(CurrentRun().files); }

std::string MintLink(Run& run, const std::string& page) {
  EngineState& engine = *run.engine;
  long code = make_rand();
  std::string link = std::to_string(engine.links.extnum) + std::to_string(code);
  AddBranch(run, engine.links.extnum, code, page);
  return link;
}

// The files layer is below the run: its hook reaches the run as the fatal paths do.
std::string BaseLink() { return CurrentRun().engine->links.bstring; }

Data* ReadMailFile(Variables& vars, const Settings& settings, Files& files, Errors& errors, const Data* name) {
  return ReadScriptFile(vars, CurrentRun().session, settings, files, errors, name, nullptr);
}
// From the configuration: a new session has not named its programs yet.
std::string StartProgram() { return "start" + ProgramExtension(CurrentRun().settings); }
std::string EngineProgram() { return "karvis" + ProgramExtension(CurrentRun().settings); }

void LogWithRunClock(std::string_view errortype, std::string_view errortext) {
  WriteErrorLog(CurrentRun().vars, CurrentRun().settings, CurrentRun().errors, CurrentRun().clock, errortype,
                errortext);
}

int MemberCall(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
               const std::vector<std::string>& fields, Data** out1, Data** out2) {
  return MemberHostCall(vars, CurrentRun().settings, CurrentRun().net, files, CurrentRun().errors, host, reqtype,
                        fields, out1, out2);
}

long MemberGetFile(Variables& vars, Files& files, const std::string& host, const std::string& path, long offset,
                   long length, std::string* block, long* filelength) {
  return MemberHostGetFile(vars, CurrentRun().settings, CurrentRun().net, files, CurrentRun().errors, host, path,
                           offset, length, block, filelength);
}

int DatabaseClusterCall(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
                        const std::array<std::string, 7>& fields, Data** out1, Data** out2) {
  return CallClusterFunc(vars, files, host, reqtype, std::vector<std::string>(fields.begin(), fields.end()), out1,
                         out2);
}

// The fatal exit writes to the current run's output.
Output& CurrentOutput() { return CurrentRun().output; }
// The fatal exit, the script-error reports and the signal handlers word into the current run's errors;
// everything else words into the Errors it is handed.
Errors& CurrentErrors() { return CurrentRun().errors; }

}  // namespace

void InstallLayerHooks() {
  run_output_hook = CurrentOutput;
  run_errors_hook = CurrentErrors;
  core_services.error_log = LogWithRunClock;
  database_hooks.resolve_handle = ResolveDatabaseHandle;
  core_services.in_sandbox = SandboxOn;
  core_services.session_time_text = SessionTimeText;
  core_services.session_timeout_minutes = SessionTimeoutMinutes;
  core_services.script_paths = [](std::string_view message) { return ScriptPathsIn(CurrentRun().settings, message); };
  InstallImageValueHooks();
  page_flow_hooks.display = DisplayData;
  page_flow_hooks.display_exit = DisplayExitData;
  page_flow_hooks.mint_link = MintLink;
  link_mint_hooks.get_link = GetLink;
  link_mint_hooks.file_push_link = do_filepushlink;
  system_value_hooks.base_link = BaseLink;
  system_value_hooks.start_program = StartProgram;
  system_value_hooks.engine_program = EngineProgram;
  member_host_calls.call = MemberCall;
  member_host_calls.get_file = MemberGetFile;
  database_hooks.call_cluster = DatabaseClusterCall;
  mail_file_reader = ReadMailFile;
}

std::vector<std::string_view> UnsetEngineHooks() {
  std::vector<std::string_view> unset;
  auto need = [&unset](std::string_view name, auto hook) {
    if (hook == nullptr) unset.push_back(name);
  };
  need("core_services.error_log", core_services.error_log);
  need("core_services.in_sandbox", core_services.in_sandbox);
  need("core_services.session_time_text", core_services.session_time_text);
  need("core_services.session_timeout_minutes", core_services.session_timeout_minutes);
  need("core_services.script_paths", core_services.script_paths);
  need("image_value_hooks.copy", image_value_hooks.copy);
  need("image_value_hooks.set_rows_and_cols", image_value_hooks.set_rows_and_cols);
  need("image_value_hooks.write_to_file", image_value_hooks.write_to_file);
  need("image_value_hooks.read_from_file", image_value_hooks.read_from_file);
  need("image_value_hooks.free", image_value_hooks.free);
  need("image_value_hooks.flush", image_value_hooks.flush);
  need("page_flow_hooks.display", page_flow_hooks.display);
  need("page_flow_hooks.display_exit", page_flow_hooks.display_exit);
  need("page_flow_hooks.mint_link", page_flow_hooks.mint_link);
  need("link_mint_hooks.get_link", link_mint_hooks.get_link);
  need("link_mint_hooks.file_push_link", link_mint_hooks.file_push_link);
  need("system_value_hooks.base_link", system_value_hooks.base_link);
  need("system_value_hooks.start_program", system_value_hooks.start_program);
  need("system_value_hooks.engine_program", system_value_hooks.engine_program);
  need("member_host_calls.call", member_host_calls.call);
  need("member_host_calls.get_file", member_host_calls.get_file);
  need("database_hooks.resolve_handle", database_hooks.resolve_handle);
  need("database_hooks.call_cluster", database_hooks.call_cluster);
  need("put_config_system_variable", put_config_system_variable);
  need("redirect_session_hook", redirect_session_hook);
  need("push_session_hook", push_session_hook);
  need("unlock_program_hook", unlock_program_hook);
  need("run_output_hook", run_output_hook);
  need("run_errors_hook", run_errors_hook);
  return unset;
}

void InstallEngineHooks(Output& output) {
  InstallLayerHooks();
  InstallSessionHooks();
  // A hook left unset would only show much later, as a run that behaves unconfigured.
  std::vector<std::string_view> unset = UnsetEngineHooks();
  if (unset.empty()) return;
  for (std::string_view name : unset) {
    std::string line = "karvis: internal error: the start-up left the hook " + std::string(name) + " unset\n";
    std::fputs(line.c_str(), stderr);
  }
  ExitProcess(output, 1);
}

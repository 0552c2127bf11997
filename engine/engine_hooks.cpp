#include "engine/engine_hooks.h"

#include <array>
#include <string>
#include <vector>

#include "core/core_services.h"
#include "core/data.h"
#include "database/db_frame.h"
#include "database/db_handles.h"
#include "engine/display_buffer.h"
#include "engine/history.h"
#include "engine/link_prefixes.h"
#include "engine/minted_link.h"
#include "engine/routing.h"
#include "engine/session_link.h"
#include "database/db_frame.h"
#include "files/member_host.h"
#include "files/sandbox.h"
#include "files/system_values.h"
#include "images/gif_value.h"
#include "language/core_builtins.h"
#include "language/page_state.h"
#include "language/script_files.h"
#include "library/clock_offset.h"
#include "library/date_formats.h"
#include "library/error_log.h"
#include "net/member_client.h"
#include "net/smtp_send.h"
#include "settings/config.h"

namespace {

std::string SessionTimeText() {
  int saved = use_no_time_offset;
  use_no_time_offset = 1;
  Data* now = Now();
  use_no_time_offset = saved;
  std::string text = now->first();
  DataFree(now, "SessionTimeText");
  return text;
}

std::int64_t SessionTimeoutMinutes() { return engine_config.timedif; }

bool SandboxOn() { return InSandbox(); }

std::string MintLink(const std::string& page) {
  long code = make_rand();
  std::string link = std::to_string(extnum) + std::to_string(code);
  AddBranch(extnum, code, page);
  return link;
}

std::string BaseLink() { return bstring; }

Data* ReadMailFile(const Data* name) { return ReadScriptFile(name, nullptr); }
// From the configuration: a new session has not named its programs yet.
std::string StartProgram() { return "start" + ProgramExtension(); }
std::string EngineProgram() { return "karvis" + ProgramExtension(); }

int DatabaseClusterCall(const std::string& host, const std::string& reqtype, const std::array<std::string, 7>& fields,
                        Data** out1, Data** out2) {
  return CallClusterFunc(host, reqtype, std::vector<std::string>(fields.begin(), fields.end()), out1, out2);
}

}  // namespace

void InstallLayerHooks() {
  core_services.error_log = WriteErrorLog;
  database_hooks.resolve_handle = ResolveDatabaseHandle;
  core_services.in_sandbox = SandboxOn;
  core_services.session_time_text = SessionTimeText;
  core_services.session_timeout_minutes = SessionTimeoutMinutes;
  InstallImageValueHooks();
  page_flow_hooks.display = DisplayData;
  page_flow_hooks.display_exit = DisplayExitData;
  page_flow_hooks.mint_link = MintLink;
  link_mint_hooks.get_link = GetLink;
  link_mint_hooks.file_push_link = do_filepushlink;
  system_value_hooks.base_link = BaseLink;
  system_value_hooks.start_program = StartProgram;
  system_value_hooks.engine_program = EngineProgram;
  member_host_calls.call = MemberHostCall;
  member_host_calls.get_file = MemberHostGetFile;
  database_hooks.call_cluster = DatabaseClusterCall;
  mail_file_reader = ReadMailFile;
}

void InstallEngineHooks() {
  InstallLayerHooks();
  InstallSessionHooks();
}

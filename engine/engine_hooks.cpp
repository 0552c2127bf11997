/*
 * Fills the function pointers through which lower layers call services of the engine, then checks
 * that the listed ones are set. InstallEngineHooks runs the layer and session installers first and
 * UnsetEngineHooks after them, because the check reads the pointers they assign. The small
 * adapters here fit a provider to the signature its hook expects, or find the current run for
 * callers that have none. One unset hook ends the process with status 1, before the start-up goes
 * on.
 */
#include "engine/engine_hooks.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/output.h"
#include "database/db_frame.h"
#include "database/db_handles.h"
#include "engine/display_buffer.h"
#include "engine/engine_state.h"
#include "engine/history.h"
#include "engine/minted_link.h"
#include "engine/routing.h"
#include "engine/session_link.h"
#include "files/member_host.h"
#include "images/gif_value.h"
#include "language/core_builtins.h"
#include "language/page_state.h"
#include "language/run.h"

namespace {

// The link text is the page's link number followed directly by the random code: number 3 and code
// 5172 give "35172". It is built before AddBranch gets the run, so a change to extnum there cannot
// alter the text.
std::string MintLink(Run& run, const std::string& page) {
  EngineState& engine = *run.engine;
  long code = make_rand();
  std::string link = std::to_string(engine.links.extnum) + std::to_string(code);
  AddBranch(run, engine.links.extnum, code, page);
  return link;
}

std::string BaseLink(Run& run) { return run.engine->links.bstring; }

// The hook passes seven fields, CallClusterFunc takes a vector: they are copied in the same order,
// and the two result pointers go through untouched.
bool DatabaseClusterCall(Variables& vars, Files& files, const std::string& host, const std::string& reqtype,
                         const std::array<std::string, 7>& fields, Data** out1, Data** out2) {
  return CallClusterFunc(vars, files, host, reqtype, std::vector<std::string>(fields.begin(), fields.end()), out1,
                         out2);
}

// The fatal exit and the script-error reports, which have no run at hand, reach the current
// run's output and errors.
Output& CurrentOutput() { return CurrentRun().output; }
Errors& CurrentErrors() { return CurrentRun().errors; }

}  // namespace

void InstallLayerHooks() {
  // Functions are installed, not references: the run is looked up at each call, so installing them
  // needs no current run.
  run_output_hook = CurrentOutput;
  run_errors_hook = CurrentErrors;
  database_hooks.resolve_handle = ResolveDatabaseHandle;
  InstallImageValueHooks();
  page_flow_hooks.display = DisplayData;
  page_flow_hooks.display_exit = DisplayExitData;
  page_flow_hooks.mint_link = MintLink;
  link_mint_hooks.get_link = GetLink;
  link_mint_hooks.file_push_link = do_filepushlink;
  link_mint_hooks.base_link = BaseLink;
  database_hooks.call_cluster = DatabaseClusterCall;
}

std::vector<std::string_view> UnsetEngineHooks() {
  std::vector<std::string_view> unset;
  // Generic because the hooks have different pointer types. A hook added to the engine needs its
  // own line below, or its absence goes unreported.
  auto need = [&unset](std::string_view name, auto hook) {
    if (hook == nullptr) unset.push_back(name);
  };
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
  need("link_mint_hooks.base_link", link_mint_hooks.base_link);
  need("database_hooks.resolve_handle", database_hooks.resolve_handle);
  need("database_hooks.call_cluster", database_hooks.call_cluster);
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
  // The whole list is printed before the exit, so one failed start names every hook still missing.
  for (std::string_view name : unset) {
    std::string line = "karvis: internal error: the start-up left the hook " + std::string(name) + " unset\n";
    std::fputs(line.c_str(), stderr);
  }
  ExitProcess(output, 1);
}

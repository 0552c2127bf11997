// Start-up wiring: the services lower layers declare and the layers above them provide.
#pragma once

#include <string_view>
#include <vector>

struct Output;

// The services the value, language and image layers reach through their hooks.
void InstallLayerHooks();
// Those and the session's own (unlock, redirect, configuration variables); the first thing a
// run does. Ends the process (through `output`) with an internal error when a hook is left unset.
void InstallEngineHooks(Output& output);
// The hooks the start-up must set that are unset, by name. Left out: the ones set only by some
// runs or harnesses (fatal_reply_hook, exit_process_hook) and the mail
// file reader, which starts with a default.
std::vector<std::string_view> UnsetEngineHooks();

// Start-up wiring: the services lower layers declare and the layers above them provide.
#pragma once

// The services the value, language and image layers reach through their hooks.
void InstallLayerHooks();
// Those and the session's own (unlock, redirect, configuration variables); the first thing a
// run does.
void InstallEngineHooks();

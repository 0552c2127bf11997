// What the fuzz targets share: a scratch installation to run in, and a way back from a run that
// would end the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Thrown by the exit hook in place of ending the process.
struct FuzzExit {
  int code;
};

// Once per process: makes a scratch installation and enters it, sends standard output to
// /dev/null, installs the layer hooks and the exit hook. Answers the installation's path.
const std::string& FuzzInstallation();

// Once per process: private and public trees inside the installation, set as the engine's
// (relative names allowed), for targets whose code resolves page names to files.
const std::string& FuzzTrees();

// Puts back what a run that was cut short leaves behind: parse frames, scopes, expression holds,
// buffers.
void FuzzResetRun();

// Runs f; a run that would have ended the process (a problem report, a fatal error) comes back
// here. True when f returned by itself.
template <class F>
bool RunUntilExit(F&& f) {
  try {
    f();
    return true;
  } catch (const FuzzExit&) {
    FuzzResetRun();
    return false;
  }
}

// Writes `bytes` to `path` in the installation.
void FuzzWriteFile(const std::string& path, std::string_view bytes);

// The input as text.
inline std::string_view FuzzText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Stops the target when a property the target checks does not hold (libFuzzer saves the input).
[[noreturn]] void FuzzFail(const char* what);

// The sandbox of a KUD sub-application: the private-tree prefixes it may read and write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Data;
struct EngineConfig;
struct Files;

struct SandboxState {
  int do_sandbox = 0;
  std::vector<std::string> sbrprivate;  // physical prefixes it may read
  std::vector<std::string> sbwprivate;  // physical prefixes it may write (and read)
};

bool InSandbox(Files& files);

// The engine's setters, from the values of #KUDREAD and #KUDWRITE (one-column tables of
// physical prefixes). SandboxStart turns the sandbox on with both lists as they are (a
// sub-application's first run). SandboxResume takes each value whose first cell is set and is
// not "ERROR", and turns the sandbox on when it takes one (the later runs of its session).
void SandboxStart(Files& files, const Data* kudread, const Data* kudwrite);
void SandboxResume(Files& files, const Data* kudread, const Data* kudwrite);
void SandboxLeave(Files& files);

// While one lives, the sandbox test is skipped: the engine maps and reads its own files.
class SkipSandbox {
 public:
  explicit SkipSandbox(Files& files);
  ~SkipSandbox();
  SkipSandbox(const SkipSandbox&) = delete;
  SkipSandbox& operator=(const SkipSandbox&) = delete;

 private:
  int& skipsandbox_;
  int saved_;
};

// Kinds of access.
constexpr int kKudRead = 0;
constexpr int kKudWrite = 1;

// Returns when the access is allowed; otherwise fatal "Illegal KUD file reference (%s)".
// `publicname` is 1 when `filename` is a physical name in the public tree. Both the name and the
// place its symbolic links lead to must lie below an allowed prefix.
void check_kud_access(const EngineConfig& config, Files& files, std::string_view filename, int kud_access_type,
                      int publicname);

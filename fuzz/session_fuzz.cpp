// The session variable file: any bytes as a saved session; a session that reads is written and
// read again.
#include "core/variable_file.h"
#include "core/variables.h"
#include "engine/history.h"
#include "fuzz/fuzz_support.h"
#include "language/run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInstallation();
  std::string_view bytes = FuzzText(data, size);
  RunUntilExit([&] {
    VariableFileHead head;
    ReadVariableFileHead(bytes, &head);
    if (ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session, CurrentRun().settings.config.timedif,
                                        bytes) == VARFILE_OK) {
      std::string saved;
      WriteAllVariableTablesToBuffer(CurrentRun().vars, CurrentRun().session, SessionSaveTime(CurrentRun()), saved);
      int scopes = ScopeCount(CurrentRun().vars);
      // Saved now, it may have outlived a lifetime of 0 minutes (no configuration): not damaged.
      VariableFileStatus again = ReadAllVariableTablesFromBuffer(CurrentRun().vars, CurrentRun().session,
                                                                 CurrentRun().settings.config.timedif, saved);
      if (again == VARFILE_DAMAGED || (again == VARFILE_OK && ScopeCount(CurrentRun().vars) != scopes))
        FuzzFail("a session file written from a session read does not read back");
    }
  });
  FreeAllVariableTables(CurrentRun().vars);
  return 0;
}

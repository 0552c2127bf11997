#include "engine/display_buffer.h"

#include "core/data.h"
#include "core/errors.h"
#include "core/output.h"
#include "engine/engine_state.h"
#include "language/run.h"

namespace {

void Display(Run& run, Data* value, bool exitdata) {
  if (!value || value->type != DATA_TEXT) return;
  std::string& tempbuff = run.engine->copy.tempbuff;
  for (std::string& cell : value->text) {
    if (cell.empty()) continue;
    if (run.errors.doing_command_line) {
      WriteStdout(run.output, cell);
      continue;
    }
    if (!exitdata) {
      tempbuff += cell;
      continue;
    }
    for (char& c : cell)
      if (c == '\x03') c = '\x01';
    tempbuff += '\x03';
    tempbuff += cell;
    tempbuff += '\x03';
  }
}

}  // namespace

void DisplayData(Run& run, Data* value) { Display(run, value, false); }
void DisplayExitData(Run& run, Data* value) { Display(run, value, true); }

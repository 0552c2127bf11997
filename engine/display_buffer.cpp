/*
 * Sends the non-empty cells of a text value straight to the output on a command-line run, and
 * otherwise gathers them in the engine's tempbuff.
 */
#include "engine/display_buffer.h"

#include "core/data.h"
#include "core/errors.h"
#include "core/output.h"
#include "engine/engine_state.h"
#include "language/run.h"

namespace {

void Display(std::string& tempbuff, Data* value, bool exitdata) {
  if (!value || value->type != DATA_TEXT) return;
  for (std::string& cell : value->text) {
    if (cell.empty()) continue;
    if (RunErrors().doing_command_line) {
      WriteStdout(CurrentRun().output, cell);
      continue;
    }
    if (!exitdata) {
      tempbuff += cell;
      continue;
    }
    // \x03 brackets each exit cell, so one inside the text would end it early. The replacement
    // changes the caller's value itself.
    for (char& c : cell)
      if (c == '\x03') c = '\x01';
    tempbuff += '\x03';
    tempbuff += cell;
    tempbuff += '\x03';
  }
}

}  // namespace

void DisplayData(Run& run, Data* value) { Display(run.engine->copy.tempbuff, value, false); }
void DisplayExitData(Run& run, Data* value) { Display(run.engine->copy.tempbuff, value, true); }

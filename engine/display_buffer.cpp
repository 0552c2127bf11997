#include "engine/display_buffer.h"

#include "core/data.h"
#include "core/errors.h"
#include "core/output.h"

std::string tempbuff;

namespace {

void Display(Data* value, bool exitdata) {
  if (!value || value->type != DATA_TEXT) return;
  for (std::string& cell : value->text) {
    if (cell.empty()) continue;
    if (doing_command_line) {
      WriteStdout(cell);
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

void DisplayData(Run&, Data* value) { Display(value, false); }
void DisplayExitData(Run&, Data* value) { Display(value, true); }

// A stand-in for the code-block reader until it lands: a code block is a tiny script of its own
// ("D:text" displays text, "X:text" exit-displays it, "S:name=value" assigns).
#include <string>
#include <vector>

#include "core/data.h"
#include "core/variables.h"
#include "engine/display_buffer.h"
#include "engine/history.h"
#include "engine/page_interim.h"
#include "tests/engine/page_fixture.h"

long overlaybegin = 0;
long overlayend = -1;

void ClearPageSeams() {
  branch_list.clear();
  formlist.clear();
  overlaybegin = 0;
  overlayend = -1;
}

namespace {

void RunBlock(std::string_view text) {
  std::size_t end = text.find(">>");
  overlayend = static_cast<long>(end) - 1;
  std::string_view code = text.substr(0, end);
  Data* value = DataCreateString(code.substr(2), "stub");
  if (code.substr(0, 2) == "D:") DisplayData(value);
  if (code.substr(0, 2) == "X:") DisplayExitData(value);
  if (code.substr(0, 2) == "S:") {
    std::string_view assignment = code.substr(2);
    std::size_t eq = assignment.find('=');
    Data* assigned = DataCreateString(assignment.substr(eq + 1), "stub");
    PutData(assignment.substr(0, eq), assigned);
    DataFreeIfNecessary(assigned, "stub");
  }
  DataFreeIfNecessary(value, "stub");
}

}  // namespace

void call_parser(std::string_view newinputbuffer) {
  RunBlock(newinputbuffer.substr(static_cast<std::size_t>(overlaybegin)));
  overlayend += overlaybegin;
}

void call_parser_from_fixcom(std::string_view newinputbuffer) { RunBlock(newinputbuffer); }

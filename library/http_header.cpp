/*
 * Reduces a page's header text to a single line and hands it to the output state.
 */
#include "library/http_header.h"

#include "core/data.h"
#include "core/output.h"

Data* do_httpheader(Output& output, Data* arg1) {
  std::string line;
  if (arg1 && arg1->type == DATA_TEXT)
    for (char c : arg1->first())
      if (c != '\r' && c != '\n') line += c;
  // A null or non-text argument also ends here, because line stayed empty.
  if (line.empty() || line == "ERROR") return DataCreateError();
  output.header_ptr = std::move(line);
  output.use_header_ptr = true;
  return DataCreateTrue();
}

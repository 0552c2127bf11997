#include "library/http_header.h"

#include "core/data.h"
#include "core/output.h"

Data* do_httpheader(Data* arg1) {
  std::string line;
  if (arg1 && arg1->type == DATA_TEXT)
    for (char c : arg1->first())
      if (c != '\r' && c != '\n') line += c;
  if (line.empty() || line == "ERROR") return DataCreateError("do_httpheader");
  header_ptr = std::move(line);
  use_header_ptr = true;
  return DataCreateTrue();
}

#include <cstdint>
#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/number_model.h"
#include "library/operators.h"
#include "library/put_item_direct.h"
#include "library/table_text.h"

namespace {

[[noreturn]] void Fatal(const std::string& message, std::string_view note = {}) { exit_message(message, note); }

}  // namespace

void PutItemDirectIndices(std::string_view name, const Data* whichcolumn, const Data* whichrow, const Data* newvalue,
                          int* col, int* row) {
  // The usual cell write: one-cell plain whole numbers within the limits pass every check below.
  double c = 0, r = 0;
  if (!DataIsTable(newvalue) && ReadWholeNumbers(whichcolumn, whichrow, &c, &r) && c >= 1 && c <= kMaxCols && r >= 1 &&
      r <= kMaxRows) {
    *col = static_cast<int>(c);
    *row = static_cast<int>(r);
    return;
  }
  // Names and index texts can come from a request: they are escaped for the Problem Report.
  std::string var = MessageText(name);
  if (DataIsTable(whichcolumn) || DataIsTable(whichrow)) Fatal("Cannot Use a Table As An Index to " + var);
  if (DataIsTable(newvalue)) Fatal("Cannot Put a Table into " + var);
  struct Index {
    const Data* arg;
    const char* field;
    int limit;
    double value;
    int code;
  };
  Index indices[] = {{whichcolumn, "whichcolumn", kMaxCols, 0, 0}, {whichrow, "whichrow", kMaxRows, 0, 0}};
  for (Index& index : indices) index.code = DataReadNumber(index.arg, &index.value);
  for (const Index& index : indices)
    if (index.code < 0)
      Fatal(Fmt("Index %s to Variable Name %s is Invalid - PutItemDirect %s->holds.text[0]",
                MessageText(index.arg->first()).c_str(), var.c_str(), index.field));
  for (const Index& index : indices)
    if (index.code == kParseTooBig)
      Fatal(Fmt("Index %s to Variable Name %s is Too Big", MessageText(index.arg->first()).c_str(), var.c_str()));
  // The message gives the number in its %f form; the note shows it as it was written.
  auto as_written = [](const Index& index) { return "the index is " + std::string(Excerpt(index.arg->first())); };
  for (const Index& index : indices)
    if (!IsLongTest(index.value) || index.value < 1)
      Fatal(Fmt("Index %f to Variable Name %s is not a positive integer", index.value, var.c_str()), as_written(index));
  for (const Index& index : indices)
    if (index.value > index.limit)
      Fatal(Fmt("Index %f to Variable Name %s is Too Big", index.value, var.c_str()), as_written(index));
  *col = static_cast<int32_t>(indices[0].value);
  *row = static_cast<int32_t>(indices[1].value);
}

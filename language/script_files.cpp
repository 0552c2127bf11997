#include "language/script_files.h"

#include "core/data.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "library/delimited_files.h"

Data* ReadScriptFile(const Data* name, const char* delimiter) {
  Data* path = DataCreateString(constructfilename(name->first(), kKudRead), "ReadScriptFile");
  Data* text = GetFile(path, delimiter, "ReadScriptFile");
  DataFreeIfNecessary(path, "ReadScriptFile");
  return text;
}

Data* ReadScriptRows(const Data* name, const Data* rows, const char* delimiter) {
  return GetRow(constructfilename(name->first(), kKudRead), rows, delimiter);
}

const char* DelimiterText(const Data* delimiter) { return delimiter ? delimiter->first().c_str() : nullptr; }

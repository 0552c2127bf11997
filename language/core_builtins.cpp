#include "language/core_builtins.h"

#include "core/errors.h"
#include "core/mystring.h"

namespace {

const char* Text(const Data* d) { return d->first().c_str(); }

void CheckName(const Data* name, const char* builtin) {
  const std::string& text = name->first();
  if (!text.empty() && !VarTableNameOK(text)) {
    std::string shown = doing_command_line ? text : HtmlEscape(text);
    ErrmsgPrintf("Illegal Name %s in %s", shown.c_str(), builtin);
    exit_message(errmsg);
  }
}

void CheckValue(const Data* value) {
  if (value->rows > 1 || value->cols > 1) exit_message("A table is not allowed in GETLINK");
}

}  // namespace

Data* GetLinkForm1(Data* page) { return GetLink(Text(page), nullptr, nullptr, nullptr, nullptr, nullptr); }

Data* GetLinkForm2(Data* page, Data* value) {
  CheckValue(value);
  return GetLink(Text(page), "#arg", Text(value), nullptr, nullptr, nullptr);
}

Data* GetLinkForm3(Data* page, Data* name, Data* value) {
  CheckName(name, "GETLINK");
  CheckValue(value);
  return GetLink(Text(page), Text(name), Text(value), nullptr, nullptr, nullptr);
}

Data* GetLinkForm5(Data* page, Data* name, Data* value, Data* tag, Data* server) {
  CheckName(name, "GETLINK");
  CheckValue(value);
  return GetLink(Text(page), Text(name), Text(value), Text(tag), Text(server), nullptr);
}

Data* GetLinkForm6(Data* page, Data* name, Data* value, Data* tag, Data* server, Data* namelist) {
  CheckName(name, "GETLINK");
  CheckValue(value);
  return GetLink(Text(page), Text(name), Text(value), Text(tag), Text(server), Text(namelist));
}

Data* FilePushLinkForm(Data* page, Data* name, Data* value, Data* extension) {
  CheckName(name, "FILEPUSHLINK");
  return do_filepushlink(Text(page), Text(name), Text(value), Text(extension));
}

Data* SysDumpBare() { return DataCreateError("SysDumpBare"); }

Data* ListItself(Data* list) { return list; }

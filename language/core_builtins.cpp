/*
 * Turns link arguments into C strings and passes them to the run's engine services, whose answer
 * is returned unchanged. The checks come first and end in exit_message, which does not return, so
 * a rejected argument never reaches the engine. Operands are not released here.
 */
#include "language/core_builtins.h"

#include "core/errors.h"
#include "core/mystring.h"
#include "files/system_values.h"
#include "language/run.h"

namespace {

// An argument the form lacks arrives as nullptr, which keeps it distinct from an empty string the
// script gave.
Data* MintLink(Run& run, const char* page, const char* argname, const char* argvalue, const char* tag,
               const char* server, const char* namelist) {
  return run.engine_services.GetLink(page, argname, argvalue, tag, server, namelist);
}

// Borrows the value's own string, so the pointer holds only while `d` lives unchanged.
const char* Text(const Data* d) { return d->first().c_str(); }

void CheckName(Errors& errors, const Data* name, const char* builtin) {
  const std::string& text = name->first();
  // An empty name passes; only a non-empty one must satisfy the variable name rules.
  if (!text.empty() && !VarTableNameOK(text)) {
    std::string shown = errors.doing_command_line ? text : HtmlEscape(text);
    ErrmsgPrintf(errors, "Illegal Name %s in %s", shown.c_str(), builtin);
    exit_message(errors.errmsg);
  }
}

void CheckValue(const Data* value) {
  // A 1 by 1 value passes, while 1 by 2 or 2 by 1 stops the run.
  if (value->rows > 1 || value->cols > 1) exit_message("A table is not allowed in GETLINK");
}

}  // namespace

Data* GetLinkForm1(Run& run, Data* page) {
  return MintLink(run, Text(page), nullptr, nullptr, nullptr, nullptr, nullptr);
}

Data* GetLinkForm2(Run& run, Data* page, Data* value) {
  CheckValue(value);
  // The name is fixed here, so CheckName is not needed.
  return MintLink(run, Text(page), "#arg", Text(value), nullptr, nullptr, nullptr);
}

Data* GetLinkForm3(Run& run, Data* page, Data* name, Data* value) {
  CheckName(run.errors, name, "GETLINK");
  CheckValue(value);
  return MintLink(run, Text(page), Text(name), Text(value), nullptr, nullptr, nullptr);
}

Data* GetLinkForm5(Run& run, Data* page, Data* name, Data* value, Data* tag, Data* server) {
  CheckName(run.errors, name, "GETLINK");
  CheckValue(value);
  return MintLink(run, Text(page), Text(name), Text(value), Text(tag), Text(server), nullptr);
}

Data* GetLinkForm6(Run& run, Data* page, Data* name, Data* value, Data* tag, Data* server, Data* namelist) {
  CheckName(run.errors, name, "GETLINK");
  CheckValue(value);
  return MintLink(run, Text(page), Text(name), Text(value), Text(tag), Text(server), Text(namelist));
}

Data* FilePushLinkForm(Run& run, Data* page, Data* name, Data* value, Data* extension) {
  CheckName(run.errors, name, "FILEPUSHLINK");
  return run.engine_services.FilePushLink(Text(page), Text(name), Text(value), Text(extension));
}

Data* SysDumpBare() { return DataCreateError(); }

// The result is the operand itself, not a copy: releasing both would release one object twice.
Data* ListItself(Data* list) { return list; }

Data* UserNumberForm(Run& run) { return f_userno(run.engine_services.BaseLink()); }

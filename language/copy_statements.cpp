// COPY and APPEND: a value or a file's contents into a variable or a file; and MAIL, which hands
// its values to the mail sender.
#include <string>

#include "core/data.h"
#include "core/variables.h"
#include "files/file_exists.h"
#include "files/member_host.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "language/expression_holds.h"
#include "language/grammar_actions.h"
#include "language/grow_in_place.h"
#include "language/run.h"
#include "language/script_files.h"
#include "library/file_status.h"
#include "library/table_join.h"
#include "net/smtp_send.h"

namespace {

// Values the statements make for themselves; the statement's own operands go back through
// ExprRelease.
void Release(Data* data) {
  if (data) DataFreeIfNecessary(data);
}

// The read of a file to file copy failed (GetFile reports it in system.filestatus).
bool ReadFailed(Variables& vars) {
  Data* status = GetData(vars, "system.filestatus");
  bool failed = status->first() == "FALSE";
  Release(status);
  return failed;
}

// Writes what was read from a file into another one. A source that could not be read leaves
// the target as it was: writing the "ERROR" that stands for it would replace the target's
// contents and report success.
void CopyReadText(Variables& vars, const Settings& settings, Files& files, Errors& errors, Data* text,
                  const Data* target, int append) {
  if (ReadFailed(vars)) {
    Release(text);
    return;
  }
  WriteScriptFile(vars, settings, files, errors, target, text, nullptr, append);
  Release(text);
}

// Both names on one other member host: that host copies. False when they are not, or when the
// host does not answer; the copy is then made through this host.
bool CopyOnMemberHost(Variables& vars, const Settings& settings, Files& files, const Data* file, const Data* target) {
  ScriptName from = SplitScriptName(settings, files, file->first());
  ScriptName to = SplitScriptName(settings, files, target->first());
  if (!from.remote() || !to.remote() || from.host != to.host) return false;
  Data* first = nullptr;
  Data* second = nullptr;
  if (!CallClusterFunc(vars, files, from.host, "syscp", {from.path, to.path}, &first, &second)) return false;
  // The host's copy answers "ERROR" when it failed there.
  SetFileStatus(vars, !(first && DataIsError(first)));
  Release(first);
  Release(second);
  return true;
}

}  // namespace

void MailStatement(Run& run, int kind, Data* message, Data* address, Data* subject) {
  // A form without SUBJECT= sends an empty one.
  Data* empty = subject ? nullptr : DataCreateText();
  // FILE= names a script file, which may lie on another member host.
  Data* filebody = kind == 2
                       ? ReadScriptFile(run.vars, run.session, run.settings, run.files, run.errors, message, nullptr)
                       : nullptr;
  send_mail(NetContext{run.vars, run.settings, run.net, run.files, run.errors, run.clock}, message, filebody, address,
            subject ? subject : empty);
  ExprRelease(run.parse, message);
  ExprRelease(run.parse, address);
  ExprRelease(run.parse, subject);
  Release(empty);
}

void AppendValueToName(Run& run, Data* value, const char* name) { AppendToVariable(run.vars, run.parse, name, value); }

void AppendFileToName(Run& run, Data* file, Data* delimiter, const char* name) {
  Data* text =
      ReadScriptFile(run.vars, run.session, run.settings, run.files, run.errors, file, DelimiterText(delimiter));
  AppendToVariable(run.vars, run.parse, name, text);
  ExprRelease(run.parse, file);
  ExprRelease(run.parse, delimiter);
}

void CopyValueToName(Run& run, Data* value, const char* name) {
  PutData(run.vars, name, value);
  ExprRelease(run.parse, value);
}

void CopyValueToFile(Run& run, Data* value, Data* file, Data* delimiter, int append) {
  WriteScriptFile(run.vars, run.settings, run.files, run.errors, file, value, DelimiterText(delimiter), append);
  ExprRelease(run.parse, value);
  ExprRelease(run.parse, file);
  ExprRelease(run.parse, delimiter);
}

void CopyFileToName(Run& run, Data* file, Data* rows, Data* delimiter, const char* name) {
  const char* dlm = DelimiterText(delimiter);
  Files& files = run.files;
  Data* text = rows ? ReadScriptRows(run.vars, run.settings, files, run.errors, file, rows, dlm)
                    : ReadScriptFile(run.vars, run.session, run.settings, files, run.errors, file, dlm);
  PutData(run.vars, name, text);
  Release(text);
  ExprRelease(run.parse, file);
  ExprRelease(run.parse, rows);
  ExprRelease(run.parse, delimiter);
}

void CopyRowsToFile(Run& run, Data* file, Data* rows, Data* target) {
  Files& files = run.files;
  // The line reader reports nothing of its own: a missing source is found here.
  SetFileStatus(run.vars, myisfile(constructfilename(run.settings, files, file->first(), kKudRead)) != 0);
  Data* text = ReadScriptRows(run.vars, run.settings, files, run.errors, file, rows, nullptr);
  CopyReadText(run.vars, run.settings, files, run.errors, text, target, 0);
  ExprRelease(run.parse, file);
  ExprRelease(run.parse, rows);
  ExprRelease(run.parse, target);
}

void CopyFileToFile(Run& run, Data* file, Data* target, int append) {
  Files& files = run.files;
  if (!append && CopyOnMemberHost(run.vars, run.settings, files, file, target)) {
    ExprRelease(run.parse, file);
    ExprRelease(run.parse, target);
    return;
  }
  Data* text = ReadScriptFile(run.vars, run.session, run.settings, files, run.errors, file, nullptr);
  CopyReadText(run.vars, run.settings, files, run.errors, text, target, append);
  ExprRelease(run.parse, file);
  ExprRelease(run.parse, target);
}

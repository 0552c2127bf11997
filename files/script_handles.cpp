/*
 * Keeps a short list of open files that a page addresses by the name it opened them with, and
 * splits a directory off a path. Opening appends an entry, reading and closing look it up through
 * Find, and the stream's own position carries the progress from one read to the next. Reads report
 * their outcome in a variable, because their return value is the line itself.
 */
#include "files/script_handles.h"

#include <cstdio>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "files/files_part.h"
#include "files/path_resolver.h"

namespace {

constexpr std::size_t kMaxOpenFiles = 5;
constexpr std::size_t kMaxLine = 255;

void SetFileResults(Variables& vars, bool ok, const char* message) {
  Data* table = DataSetRowsAndCols(DataCreateText(), 1, 2);
  DataPutIndex(table, 0, 0, ok ? "TRUE" : "FALSE");
  DataPutIndex(table, 0, 1, message);
  PutData(vars, "fileresults", table);
  DataFreeIfNecessary(table);
}

// Up to 255 characters through the next line feed, read as a text-mode read would: a CR
// before LF is dropped. False at the end of the file with nothing read.
bool ReadLinePiece(std::FILE* file, std::string* line) {
  // A line of 300 characters comes back as a piece of 255 without a line feed, then one of 45 with
  // it.
  line->clear();
  while (line->size() < kMaxLine) {
    int c = std::fgetc(file);
    if (c == EOF) break;
    // Only a CR directly before LF is dropped: the character after any other CR is pushed back and
    // read next, and that CR stays in the line.
    if (c == '\r') {
      int next = std::fgetc(file);
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, file);
    }
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // The line feed is still in the piece, so a blank line counts as read and only the end of the
  // file gives an empty one.
  return !line->empty();
}

}  // namespace

// The first match in opening order wins. The iterator is good only until the list changes, so
// callers use it at once.
std::vector<OpenScriptFile>::iterator ScriptHandles::Find(const std::string& name) {
  for (auto it = files.begin(); it != files.end(); ++it)
    if (EqualsIgnoreCase(it->name, name)) return it;
  return files.end();
}

Data* do_openfile(const FileContext& cx, Data* arg1) {
  ScriptHandles& script_handles = cx.files.script_handles;
  // Tested before the name, so with five files open even an empty name gets this answer.
  if (script_handles.files.size() >= kMaxOpenFiles) return DataCreateString("Too Many Open Files");
  const std::string& name = arg1->first();
  if (name.empty()) return DataCreateString("No File Name");
  std::string physical = constructfilename(cx.settings, cx.files, name, kKudRead);
  GuardedFile file = physical.empty() ? nullptr : myfopen(physical, "rb");
  if (!file) return DataCreateString("File Open Failed");
  script_handles.files.push_back(OpenScriptFile{name, std::move(file)});
  return DataCreateTrue();
}

Data* do_closefile(Files& files, Data* arg1) {
  ScriptHandles& script_handles = files.script_handles;
  if (script_handles.files.empty()) return DataCreateString("No Open Files");
  const std::string& name = arg1->first();
  if (name.empty()) return DataCreateString("No File Name");
  auto it = script_handles.Find(name);
  if (it == script_handles.files.end()) return DataCreateString("File Handle Not Found");
  script_handles.files.erase(it);
  return DataCreateTrue();
}

Data* do_getstring(const FileContext& cx, Data* arg1) {
  ScriptHandles& script_handles = cx.files.script_handles;
  const std::string& name = arg1->first();
  std::string line;
  if (name.empty()) {
    if (cx.errors.doing_command_line) ReadLinePiece(stdin, &line);
  } else {
    auto it = script_handles.Find(name);
    if (it == script_handles.files.end()) {
      SetFileResults(cx.vars, false, "File Handle Not Found");
      return DataCreateText();
    }
    if (!ReadLinePiece(it->file.get(), &line)) {
      SetFileResults(cx.vars, false, "EOF");
      return DataCreateText();
    }
  }
  // A piece cut at the length limit has no line feed and loses nothing here.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  SetFileResults(cx.vars, true, "OK");
  return DataSetNoCopy(DataCreateText(), std::move(line));
}

Data* do_dirname(Data* arg1) {
  const std::string& path = arg1->first();
  if (path.empty()) return DataCreateError();
  // Either separator counts and the last one wins: "/data/x.txt" has it at index 5, so the first 6
  // characters, "/data/", are returned.
  std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return DataCreateText();
  return DataCreateString(std::string_view(path).substr(0, slash + 1));
}

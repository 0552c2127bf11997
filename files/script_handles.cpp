#include "files/script_handles.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/guarded_file.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"

namespace {

constexpr std::size_t kMaxOpenFiles = 5;
constexpr std::size_t kMaxLine = 255;

struct OpenScriptFile {
  std::string name;  // as the page gave it
  GuardedFile file;
};

// The request's open files, in the order they were opened.
struct ScriptHandles {
  std::vector<OpenScriptFile> files;

  std::vector<OpenScriptFile>::iterator Find(const std::string& name) {
    for (auto it = files.begin(); it != files.end(); ++it)
      if (EqualsIgnoreCase(it->name, name)) return it;
    return files.end();
  }
};
ScriptHandles script_handles;

void SetFileResults(bool ok, const char* message) {
  Data* table = DataSetRowsAndCols(DataCreateText(), 1, 2);
  DataPutIndex(table, 0, 0, ok ? "TRUE" : "FALSE", "fileresults");
  DataPutIndex(table, 0, 1, message, "fileresults");
  PutData("fileresults", table);
  DataFreeIfNecessary(table, "fileresults");
}

// Up to 255 characters through the next line feed, read as a text-mode read would: a CR
// before LF is dropped. False at the end of the file with nothing read.
bool ReadLinePiece(std::FILE* file, std::string* line) {
  line->clear();
  while (line->size() < kMaxLine) {
    int c = std::fgetc(file);
    if (c == EOF) break;
    if (c == '\r') {
      int next = std::fgetc(file);
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, file);
    }
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line->empty();
}

}  // namespace

Data* do_openfile(const Settings& settings, Data* arg1) {
  if (script_handles.files.size() >= kMaxOpenFiles) return DataCreateString("Too Many Open Files", "do_openfile");
  const std::string& name = arg1->first();
  if (name.empty()) return DataCreateString("No File Name", "do_openfile");
  std::string physical = constructfilename(settings, name, kKudRead);
  GuardedFile file = physical.empty() ? nullptr : myfopen(physical, "rb");
  if (!file) return DataCreateString("File Open Failed", "do_openfile");
  script_handles.files.push_back(OpenScriptFile{name, std::move(file)});
  return DataCreateTrue();
}

Data* do_closefile(Data* arg1) {
  if (script_handles.files.empty()) return DataCreateString("No Open Files", "do_closefile");
  const std::string& name = arg1->first();
  if (name.empty()) return DataCreateString("No File Name", "do_closefile");
  auto it = script_handles.Find(name);
  if (it == script_handles.files.end()) return DataCreateString("File Handle Not Found", "do_closefile");
  script_handles.files.erase(it);
  return DataCreateTrue();
}

Data* do_getstring(Data* arg1) {
  const std::string& name = arg1->first();
  std::string line;
  if (name.empty()) {
    if (doing_command_line) ReadLinePiece(stdin, &line);
  } else {
    auto it = script_handles.Find(name);
    if (it == script_handles.files.end()) {
      SetFileResults(false, "File Handle Not Found");
      return DataCreateText();
    }
    if (!ReadLinePiece(it->file.get(), &line)) {
      SetFileResults(false, "EOF");
      return DataCreateText();
    }
  }
  if (!line.empty() && line.back() == '\n') line.pop_back();
  SetFileResults(true, "OK");
  return DataSetNoCopy(DataCreateText(), std::move(line));
}

Data* do_dirname(Data* arg1) {
  const std::string& path = arg1->first();
  if (path.empty()) return DataCreateError("do_dirname");
  std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return DataCreateText();
  return DataCreateString(std::string_view(path).substr(0, slash + 1), "do_dirname");
}

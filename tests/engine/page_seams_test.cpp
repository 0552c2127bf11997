// Stand-ins for what the session code and the code-block reader give the page run, until they
// land: AddBranch records the links, and a code block is a tiny script of its own
// ("D:text" displays text, "X:text" exit-displays it, "S:name=value" assigns).
#include <string>
#include <vector>

#include "core/data.h"
#include "core/variables.h"
#include "engine/display_buffer.h"
#include "engine/page_interim.h"
#include "tests/engine/page_fixture.h"

std::vector<MintedLink> minted_links;
std::vector<FormListStruct> formlist;
std::string ifile;
long overlaybegin = 0;
long overlayend = -1;

void ClearPageSeams() {
  minted_links.clear();
  formlist.clear();
  overlaybegin = 0;
  overlayend = -1;
}

int getfiletype(std::string_view filename) {
  std::string_view name = filename.substr(0, filename.find(' '));
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return 2;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (ext.find("HTM") != std::string::npos) return 1;
  if (ext.find("MAP") != std::string::npos) return 3;
  return 4;
}

void AddBranch(long idx, long key, std::string_view hrefstring) {
  minted_links.push_back(MintedLink{idx, key, std::string(hrefstring)});
}
void SaveHistoryAndDataFiles(int) {}
void DeleteHistoryAndDataFiles() {}
void CreateVnameList(std::string_view) {}
void read_startvbl() {}
void ReadRequestInput(bool) {}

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

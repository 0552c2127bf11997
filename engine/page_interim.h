// Interim declarations of what the session code (engine/history.h, engine/form_input.h) and the
// code-block reader (core/block_reader.h) give the page run, with the names and forms those
// headers have; each goes when its header lands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct FormListStruct {
  std::string value;
  long ext = 0;
};
extern std::vector<FormListStruct> formlist;
extern std::string ifile;
int getfiletype(std::string_view filename);
void AddBranch(long idx, long key, std::string_view hrefstring);
void SaveHistoryAndDataFiles(int savevartable);
void DeleteHistoryAndDataFiles();

void CreateVnameList(std::string_view pnt);
void read_startvbl();
void ReadRequestInput(bool force_get);

extern long overlaybegin;
extern long overlayend;
void call_parser(std::string_view newinputbuffer);
void call_parser_from_fixcom(std::string_view newinputbuffer);

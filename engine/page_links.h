// What the engine records of the links it puts into the page being produced, which the end of
// the run saves in the session history.
#pragma once

#include <string>

// One link recorded while the current page is produced.
struct BranchStruct {
  long code1 = 0;  // the link number
  long code2 = 0;  // the link's random number
  long filetype = 0;
  std::string filename;
  std::string argname;
  std::string argval;
  std::string overlay;
};

// The form variable list of one form of the page: names joined with '|', and the position in
// branch_list of the form's target link.
struct FormListStruct {
  std::string value;
  long ext = 0;
};

// The display buffer (the page copy's tempbuff): what DISPLAY and EXITDISPLAY of the running code
// block put into the page.
#pragma once

#include <string>

struct Data;
struct Run;

// Every non-empty cell, in row order, without separator; on the command line straight to
// standard output.
void DisplayData(Run& run, Data* value);
// The same between two 0x03 bytes, which the HTML copy passes unchanged; a 0x03 inside a cell
// becomes 0x01 (in the value itself).
void DisplayExitData(Run& run, Data* value);

// The page run loop and its state that the language reads and writes: where the running block
// stands, the GOTO target, and the display of values into the page.
#pragma once

#include <string>
#include <string_view>

// getfiletype: the kind of a link target.
#include "engine/file_type.h"

struct Data;

extern long lay;              // 0 at the start, 1 before the page's output, 2 inside it, 3 in an overlay
extern std::string file_exit;  // the page a GOTO named
extern int gotocounter;

void DisplayData(Data* value);
void DisplayExitData(Data* value);
// Decodes the clicked link's record and the form input, loads and runs the page, saves the
// session and writes the response; returns at the end of a normal run.
void common();

// The page run loop's state that the language reads and writes: where the running block stands,
// the GOTO target, and the display of values into the page.
#pragma once

#include <string>
#include <string_view>

struct Data;

extern long lay;              // 0 at the start, 1 before the page's output, 2 inside it, 3 in an overlay
extern std::string file_exit;  // the page a GOTO named
extern int gotocounter;

void DisplayData(Data* value);
void DisplayExitData(Data* value);
int getfiletype(std::string_view filename);
// Runs the page of a command-line run: the whole file as one code block.
void common();

// HTTPHEADER: the header line a page adds to its response.
#pragma once

struct Data;
struct Output;

// "TRUE" after storing the first cell as the header line (CR and LF removed); "ERROR" for an
// empty text or "ERROR", which leave the stored line as it was.
Data* do_httpheader(Output& output, Data* arg1);

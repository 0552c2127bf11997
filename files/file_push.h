// Pushes: a page answers its request with a file's bytes or a variable's cells under a content
// type of its choosing (FILEPUSHLINK, which mints links to such pages, is the engine's).
#pragma once

struct Variables;
struct Data;
struct Output;
struct Settings;
struct Files;

// FILEPUSH: writes the content type and the file's bytes and ends the request; "FALSE" when an
// argument is missing or the file cannot be opened (the page goes on).
Data* do_filepush(Output& output, const Settings& settings, Files& files, const char* pushfilename,
                  const char* pushtype);
// WEBPUSH: writes the content type and every non-empty cell of the variable and ends the
// request; "FALSE" when an argument is missing.
Data* do_webpush(Variables& vars, Output& output, const char* pushvarname, const char* pushtype);

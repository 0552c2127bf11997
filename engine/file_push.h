// Pushes: a page answers its request with a file's bytes or a variable's cells under a content
// type of its choosing, and mints links whose page then pushes.
#pragma once

struct Data;

// FILEPUSH: writes the content type and the file's bytes and ends the request; "FALSE" when an
// argument is missing or the file cannot be opened (the page goes on).
Data* do_filepush(const char* pushfilename, const char* pushtype);
// WEBPUSH: writes the content type and every non-empty cell of the variable and ends the
// request; "FALSE" when an argument is missing.
Data* do_webpush(const char* pushvarname, const char* pushtype);
// FILEPUSHLINK: a session link to the page ending in /push.<extension>, or in /push/<extension>
// when the extension holds a '.'; "FALSE" when the page or the extension is missing.
Data* do_filepushlink(const char* mypagename, const char* varname, const char* varvalue, const char* extension);

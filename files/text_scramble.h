// ENCRYPT and UNENCRYPT: table cells turned into short link-safe texts under a key, and back.
// The cell is compressed (ZQR), written in URL-safe base64 behind its check character, and
// the base64 text is scrambled under the key. This keeps data away from casual reading; it is
// no cipher and gives no secrecy.
#pragma once

#include <string>
#include <string_view>

struct Data;
struct Errors;
struct Settings;

// The keyed scrambler over the base64 alphabet, in place; '.' (the pad) and other characters
// stay as they are. csc22b undoes csc22 under the same key. An empty key leaves the text.
void csc22(std::string& buff, std::string_view passwd);
void csc22b(std::string& buff, std::string_view passwd);

// A table of the same shape: every non-empty cell scrambled ("ERROR" cells become empty); the
// one cell "ERROR" for an empty key, or (the reason in errors) when UNENCRYPT would not restore
// all of the cells under these settings.
Data* do_excr(const Settings& settings, Errors& errors, Data* invbl, Data* inpass);
// A table of the same shape: every non-empty cell other than "ERROR" restored, or "ERROR" when
// it does not come back (another key, or no text of ENCRYPT) or when it would take the cells
// restored beyond what FILEUNCRAM may write for the table's text; "ERROR" for an empty key.
Data* do_excrde(const Settings& settings, Data* invbl, Data* inpass);

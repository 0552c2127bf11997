// Form input: GET queries, URL-encoded and multipart POST bodies decoded into session variables.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Output;
struct RunLimit;

// The bound a page run's wait for its request body keeps to: past it, the run ends with its
// report however slowly the body comes.
struct InputDeadline {
  const RunLimit& limit;
  Output& output;
};

// The next piece of standard input that has come, appended to `body` until it holds `length`
// bytes: false, reading nothing, once it holds them or the input has ended. The buffer grows
// with the bytes that arrive, so a claimed length costs nothing until the body is sent.
bool ReadBodyPiece(std::size_t length, std::string& body, const InputDeadline* deadline = nullptr);
// Appends the next piece of a request body to `window`; false, appending nothing, at its end.
using BodyPieces = std::function<bool(std::string& window)>;
// The pieces of up to `length` bytes of standard input, which a decoder reads as they come.
BodyPieces StandardInputPieces(std::size_t length, const InputDeadline& deadline);
// Up to `length` bytes of standard input; fewer when the input ends first.
std::string ReadBody(std::size_t length, const InputDeadline* deadline = nullptr);

// CONTENT_LENGTH as a count of bytes, held against the RequestBodyLimit before a byte of the
// body is read: `refusal` says why a body over the limit (or past what a count holds) is refused,
// and is empty when the body may be read.
struct BodyLength {
  long bytes = 0;
  std::string refusal;
};
BodyLength CheckBodyLength(const char* content_length, int limit);

struct EngineForms;
struct Files;
struct Run;
struct Settings;
struct Variables;

// The field names the clicked link's form may post are forms.vnames: an entry of the list is a
// name, or a name, '=' and the name to store it under; of two entries of one name the later counts. A sub-application
// submit button seen in the input sets forms.found_kud_button and forms.kud_button_key.

// The list from a link record's form variable list (names joined with '|', ending at ']').
void CreateVnameList(EngineForms& forms, std::string_view pnt);
// A new session's first request accepts no field.
void read_startvbl(EngineForms& forms);
// 1 when `vstr` is an accepted field name, with `othername` the name to store it under; a name
// beginning "KUD " is a sub-application button (recorded, not accepted).
long VnameCheck(EngineForms& forms, std::string_view vstr, std::string& othername);
// The list look-up alone: true when `vstr` is listed, with the name to store it under.
bool FindListedName(const EngineForms& forms, std::string_view vstr, std::string& othername);

// The byte of a percent escape: 0 when either character is no hexadecimal digit or for the
// byte 3 (both written as "[hh]"), 1 for a carriage return (dropped), else the byte.
char ssed(char ch1, char ch2);
// An encoded cell suffix ("%5B" column ["%2C" row] "%5D") at *beginindex, which is moved past
// it; 0 when there is none.
short ParseIndexValues(std::string_view querystring, std::size_t* beginindex, std::string& col, std::string& row);
// A plain cell suffix, the text after '[': column, ',', row, ']' and only white space after.
short ParseIndicies(std::string_view indicies, std::string& cols, std::string& rows);
// Checks a multipart field name; 1 with the name before '[', column and row for a cell name.
short ParseUploadVariable(std::string_view name, std::string& returnname, std::string& cols, std::string& rows);
// 1 when `tok` occurs in `findstring` starting at or after `start` and ending at or before
// `checkmax`, with the index just after it in *returnindex.
int findtok(std::string_view tok, std::string_view findstring, std::size_t checkmax, std::size_t start,
            std::size_t* returnindex);

void parse_query(EngineForms& forms, Variables& vars, std::string_view qstr);
// The body comes in `pieces`; `boundary` is the boundary parameter of CONTENT_TYPE (empty when
// it has none). Uploaded files are held for the run in `files`.
void parse_upload(EngineForms& forms, Variables& vars, const Settings& settings, Files& files, BodyPieces pieces,
                  std::string_view boundary);
// The boundary parameter of a multipart content type, or empty.
std::string BoundaryParameter(std::string_view content_type);

// The request-input steps of a page run: REQUEST_METHOD, QUERY_STRING or the POST body.
// `force_get` is set for runs that take GET whatever the request said.
void ReadRequestInput(Run& run, bool force_get);

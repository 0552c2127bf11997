/*
 * Builds a multipart mail body in memory, one part per row of the table, and writes it in a single
 * step at the end. The table and the output name are checked first; then each row's file is
 * encoded and put behind its own headers and a boundary line. A row that fails returns before the
 * write, so the output file is not touched.
 */
#include "net/mime_pack.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/data.h"
#include "core/errors.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "net/attach_encoding.h"
#include "net/socket_builtins.h"
#include "platform/files.h"
#include "platform/random15.h"

namespace {

// The match is exact, so "text/plain; charset=utf-8" goes out as base64; multipart/alternative
// matches by prefix because its boundary parameter follows.
bool SevenBit(const std::string& type) {
  return type == "text/plain" || type == "text/html" || type == "message/rfc822" ||
         type.rfind("multipart/alternative", 0) == 0;
}

// Text as the file stores it: every line feed as CR LF.
void PutText(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

}  // namespace

Data* do_netmailpack(const Settings& settings, RandomState& random, Files& files, Errors& errors, Data* attachstruct,
                     Data* outfile) {
  if (attachstruct->type != DATA_TEXT || attachstruct->cols != 6)
    return NetStatusTable(false, "Bad Attachment List - Not Enough Columns");
  std::string boundary = "------------";
  for (int i = 0; i < 24; ++i) {
    // The low four bits give one hex digit: 11 becomes 'A' + 1, 'B'.
    int v = Random15(random) & 15;
    boundary += static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10);
  }
  const std::string& name = outfile->first();
  if (name.empty()) return NetStatusTable(false, "Output File Name Missing");
  // Columns 1 to 5 are copied into header lines, where a line break would start a new header;
  // column 0 only names the file.
  for (int row = 0; row < attachstruct->rows; ++row)
    for (int col = 1; col < 6; ++col)
      if (attachstruct->cell(col, row).find_first_of("\r\n") != std::string::npos)
        return NetStatusTable(false, "Bad character in attachment list");
  std::string path = constructfilename(settings, files, name, kKudWrite);

  // Structural lines end in a bare CR: NETMAILSEND cuts the body into lines at CR, LF or CR LF.
  std::string out;
  for (int row = 0; row < attachstruct->rows; ++row) {
    auto cell = [&](int col) -> const std::string& { return attachstruct->cell(col, row); };
    const std::string& type = cell(1);
    bool seven = SevenBit(type);
    std::optional<std::string> content = EncodeAttach(settings, files, errors, cell(0), !seven);
    if (!content) return NetStatusTable(false, errors.errmsg);
    // Text ends at its first NUL; without one, find gives npos and min keeps the full size.
    if (seven) content->resize(std::min(content->size(), content->find('\0')));
    out += "--" + boundary + "\rContent-Type: " + type;
    if (!cell(2).empty()) out += "; name=\"" + cell(2) + "\"";
    out += '\r';
    if (!cell(3).empty()) {
      out += "Content-Disposition: " + cell(3);
      if (!cell(4).empty()) out += "; filename=\"" + cell(4) + "\"";
      out += '\r';
    }
    out += seven ? "Content-Transfer-Encoding: 7bit\r" : "Content-Transfer-Encoding: base64\r";
    if (!cell(5).empty()) out += "Content-ID: " + cell(5) + "\r";
    out += '\r';
    PutText(out, *content);
    // Ends the content's last line, so that the next delimiter starts a line of its own.
    out += '\r';
  }
  out += "--" + boundary + "--\r\r";
  if (path.empty() || !WriteFileReplacing(path, out)) return NetStatusTable(false, "Error Opening Output File");
  return NetStatusTable(true, boundary);
}

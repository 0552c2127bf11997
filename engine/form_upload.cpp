// Multipart form input (multipart/form-data): text fields and uploaded files.
#include "core/errors.h"
#include "core/guarded_file.h"
#include "core/mystring.h"
#include "engine/form_decoding.h"
#include "engine/form_input.h"
#include "platform/files.h"
#include "settings/config.h"
#include "settings/settings.h"

namespace {

constexpr std::size_t kMaxSeparatorRun = 100;

// An uploaded file is stored under its field name only when that name makes a plain file name.
bool IsUploadName(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name)
    if (!IsAsciiAlnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

// Written beside its final name and renamed into place, so that two uploads never mix.
void WriteUpload(const Settings& settings, const std::string& name, std::string_view content) {
  std::string path = settings.config.pathhtml + "/upload/" + name;
  if (!PassesFileNameFilter(path) || !WriteFileReplacing(path, content)) exit_message("Can't Open Upload File");
}

// The leading run of '-' and digits that older clients begin the body with.
std::string LeadingSeparator(std::string_view body) {
  std::size_t n = 0;
  while (n < body.size() && (body[n] == '-' || IsAsciiDigit(static_cast<unsigned char>(body[n])))) ++n;
  if (n > kMaxSeparatorRun || n == 0) exit_message("Only Netscape 2.0+ Format for Files Upload is Supported");
  return std::string(body.substr(0, n));
}

}  // namespace

short ParseIndicies(std::string_view indicies, std::string& cols, std::string& rows) {
  std::size_t i = 0;
  auto digits = [&](std::string& out) {
    out.clear();
    while (i < indicies.size() && IsAsciiDigit(static_cast<unsigned char>(indicies[i]))) out += indicies[i++];
    return !out.empty();
  };
  if (!digits(cols) || i >= indicies.size() || indicies[i++] != ',') return 0;
  if (!digits(rows) || i >= indicies.size() || indicies[i++] != ']') return 0;
  for (; i < indicies.size(); ++i)
    if (!IsAsciiSpace(static_cast<unsigned char>(indicies[i]))) return 0;
  return 1;
}

short ParseUploadVariable(std::string_view name, std::string& returnname, std::string& cols, std::string& rows) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '[') {
      returnname.assign(name.substr(0, i));
      if (!ParseIndicies(name.substr(i + 1), cols, rows)) exit_message("Illegal Name In Upload Form - Parse Indicies");
      return 1;
    }
    if (!IsAsciiAlnum(static_cast<unsigned char>(c)) && c != '_' && c != '.')
      exit_message("Illegal Name In Upload Form - Name");
  }
  returnname.assign(name);
  return 0;
}

int findtok(std::string_view tok, std::string_view findstring, std::size_t checkmax, std::size_t start,
            std::size_t* returnindex) {
  checkmax = std::min(checkmax, findstring.size());
  if (start > checkmax) return 0;
  std::size_t at = findstring.substr(0, checkmax).find(tok, start);
  if (at == std::string_view::npos) return 0;
  *returnindex = at + tok.size();
  return 1;
}

std::string BoundaryParameter(std::string_view content_type) {
  std::size_t at = mycasestrstr(content_type, "boundary=");
  if (at == std::string_view::npos) return std::string();
  std::string_view b = content_type.substr(at + 9);
  if (!b.empty() && b[0] == '"') {
    b.remove_prefix(1);
    return std::string(b.substr(0, b.find('"')));
  }
  return std::string(b.substr(0, b.find_first_of("; \t")));
}

void parse_upload(EngineForms& forms, Variables& vars, const Settings& settings, std::string_view qstr,
                  std::string_view boundary) {
  FormDecoding decoding(vars, forms, qstr.size());
  // The separator a browser announces; the body's leading run when the content type has none.
  std::string separator = boundary.empty() ? LeadingSeparator(qstr) : "--" + std::string(boundary);
  std::size_t pos = qstr.find(separator);
  pos = pos == std::string_view::npos ? qstr.size() : pos + separator.size();
  while (pos < qstr.size()) {
    // A part's header is looked for inside the part only.
    std::size_t next = qstr.find(separator, pos);
    std::size_t after = 0;
    if (!findtok("name=", qstr, next, pos, &after)) {
      if (next == std::string_view::npos) break;
      pos = next + separator.size();
      continue;
    }
    std::size_t limit = next == std::string_view::npos ? qstr.size() : next;
    // A header cut short (no closing quote before the separator) ends the input.
    std::size_t open = qstr.find('"', after);
    std::size_t close = open < limit ? qstr.find('"', open + 1) : std::string_view::npos;
    if (close >= limit) break;
    std::string field(qstr.substr(open + 1, close - open - 1));
    pos = close + 1;
    bool is_file = pos < qstr.size() && qstr[pos] == ';';
    std::string filename;
    if (is_file) {
      std::size_t fopen = qstr.find('"', pos);
      std::size_t fclose = fopen < limit ? qstr.find('"', fopen + 1) : std::string_view::npos;
      if (fclose >= limit) break;
      filename.assign(qstr.substr(fopen + 1, fclose - fopen - 1));
      pos = fclose + 1;
    }
    if (next == std::string_view::npos) exit_message("No separator-parse_upload");
    std::size_t lf = qstr.find('\n', pos);
    if (lf == std::string_view::npos || lf >= next) exit_message("No separator break(1) parse_upload");
    // Header lines up to the empty one; its line end is the one that comes before the separator.
    std::size_t line = lf + 1;
    std::size_t width = 0;
    while (width == 0) {
      if (line >= next) exit_message("No separator break(2) parse_upload");
      if (qstr[line] == '\n') {
        width = 1;
      } else if (qstr.substr(line, 2) == "\r\n") {
        width = 2;
      } else {
        std::size_t end = qstr.find('\n', line);
        if (end == std::string_view::npos || end >= next) exit_message("No separator break(2) parse_upload");
        line = end + 1;
        continue;
      }
      line += width;
    }
    std::size_t content_end = next >= line + width ? next - width : line;
    std::string_view content = qstr.substr(line, content_end - line);
    pos = next + separator.size();

    // Only fields the form offered are taken, and a sub-application button is seen, as for
    // URL-encoded input.
    std::string accepted;
    if (!VnameCheck(forms, std::string_view(field).substr(0, field.find('[')), accepted)) continue;
    std::string plain, cols, rows;
    bool cell = ParseUploadVariable(field, plain, cols, rows) != 0;
    if (is_file && (cell || !IsUploadName(field))) continue;
    std::string_view stored = is_file ? std::string_view(filename) : content;
    if (cell) decoding.StoreCell(accepted, cols, rows, stored);
    else decoding.StorePlain(accepted, stored);
    if (is_file) WriteUpload(settings, field, content);
  }
  decoding.Finish();
}

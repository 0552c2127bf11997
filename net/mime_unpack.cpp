#include "net/mime_unpack.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/data.h"
#include "core/mystring.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "net/socket_builtins.h"
#include "platform/files.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;
// What one message may unpack into: a part file each (a table row each) and their bytes. Sets of
// alternatives are written whole beside their parts, so the bytes may pass the message's size.
constexpr int kMaxParts = 1000;
constexpr std::size_t kMaxPartBytes = 128u * 1024u * 1024u;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The line at `at` without its CR LF; *next is where the following line starts. A last line
// without CR LF runs to the end of the message.
std::string_view NextLine(std::string_view message, std::size_t at, std::size_t* next) {
  std::size_t end = message.find("\r\n", at);
  if (end == npos) {
    *next = message.size();
    return message.substr(at);
  }
  *next = end + 2;
  return message.substr(at, end - at);
}

// One header line with its continuations (lines that begin with a blank or a tab): each CR LF
// before a continuation becomes two blanks.
std::string HeaderLine(std::string_view message, std::size_t* at) {
  std::string text(NextLine(message, *at, at));
  while (!text.empty() && *at < message.size() && IsBlank(message[*at])) {
    text += "  ";
    text += NextLine(message, *at, at);
  }
  return text;
}

struct HeaderField {
  std::string_view name;
  std::string_view value;  // up to the first ';', trailing blanks dropped
  std::string_view rest;   // everything behind the name's ": " and blanks
  std::string_view key;    // the first parameter, when it has one
  std::string_view keyval;
};

// -1 for the empty line that ends a header, 2 for a line that is no header line (or Received),
// 1 for a header line whose first parameter has no value, else 0.
int ParseMimeHeaderLine(std::string_view line, HeaderField* field) {
  if (line.empty()) return -1;
  std::size_t colon = line.find(':');
  if (colon == npos || colon == 0 || colon + 1 >= line.size() || !IsBlank(line[colon + 1])) return 2;
  field->name = line.substr(0, colon);
  if (EqualsIgnoreCase(field->name, "Received")) return 2;
  std::size_t p = colon + 1;
  while (p < line.size() && IsBlank(line[p])) ++p;
  field->rest = line.substr(p);
  std::size_t semi = line.find(';', p);
  std::string_view value = line.substr(p, semi == npos ? npos : semi - p);
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  field->value = value;
  if (value.empty() || semi == npos) return 0;
  std::size_t q = semi + 1;
  while (q < line.size() && IsBlank(line[q])) ++q;
  std::size_t eq = line.find('=', q);
  if (eq == npos) return 1;
  field->key = line.substr(q, eq - q);
  if (eq + 1 < line.size() && line[eq + 1] == '"') {
    std::size_t close = line.find('"', eq + 2);
    if (close == npos) return 1;
    field->keyval = line.substr(eq + 2, close - eq - 2);
  } else {
    std::size_t end = line.find_first_of(" \t\r\n", eq + 1);
    field->keyval = line.substr(eq + 1, end == npos ? npos : end - eq - 1);
  }
  return 0;
}

bool Named(const HeaderField& field, std::string_view name) { return EqualsIgnoreCase(field.name, name); }

// The boundary of a multipart Content-Type field (for alternative only when `alternative_only`),
// or empty.
std::string BoundaryOf(const HeaderField& field, int parsed, bool alternative_only) {
  if (parsed != 0 || !EqualsIgnoreCase(field.key, "boundary") || field.keyval.empty()) return "";
  bool alternative = EqualsIgnoreCase(field.value, "multipart/alternative");
  if (alternative_only ? !alternative
                       : !(alternative || EqualsIgnoreCase(field.value, "multipart/mixed") ||
                           EqualsIgnoreCase(field.value, "multipart/related")))
    return "";
  return std::string(field.keyval);
}

// One part found: its body is message[begin, end).
struct AttachmentStruct {
  std::size_t begin = 0, end = 0;
  std::string encoding, contenttype, contentid, disposition;
  std::vector<std::string> alternatives;  // for an alternative set: the types of its parts
};

struct MessageScan {
  std::string from, subject, date, to, ctype, cdisp;
  std::vector<AttachmentStruct> parts;  // in the order found
  bool too_many = false;                // the scan stopped at the part beyond kMaxParts
};

// Takes the header and the parts apart. Alternatives nested one level inside the body are
// split too; deeper multiparts stay whole as one part.
MessageScan lookforattachments(std::string_view message) {
  MessageScan scan;
  bool mime = false;
  std::string outer;
  int top_set = -1;
  std::size_t at = 0;
  for (;;) {
    if (at >= message.size()) return scan;  // a header without its end: no body
    std::string line = HeaderLine(message, &at);
    HeaderField field;
    int parsed = ParseMimeHeaderLine(line, &field);
    if (parsed == -1) break;
    if (parsed == 2) continue;
    if (Named(field, "MIME-Version")) mime = mime || field.value == "1.0";
    else if (Named(field, "From")) scan.from = field.rest;
    else if (Named(field, "Subject")) scan.subject = field.rest;
    else if (Named(field, "Date")) scan.date = field.rest;
    else if (Named(field, "To")) {
      std::string_view to = field.rest;
      if (StartsWith(to, "<")) to = to.substr(1, to.find('>') == npos ? npos : to.find('>') - 1);
      scan.to = to;
    } else if (Named(field, "Content-Disposition")) scan.cdisp = field.rest;
    else if (Named(field, "Content-Type")) {
      scan.ctype = field.rest;
      outer = BoundaryOf(field, parsed, false);
      if (!outer.empty() && EqualsIgnoreCase(field.value, "multipart/alternative")) top_set = 0;
    }
  }
  if (!mime || outer.empty()) return scan;
  std::vector<AttachmentStruct>& parts = scan.parts;
  if (top_set == 0) {
    // The set as a whole: the whole body, delimiters included.
    parts.push_back({at, message.size(), "", scan.ctype, "", scan.cdisp, {}});
  }
  outer = "--" + outer;
  std::string inner;    // the nested set's delimiter while its parts run
  int set = top_set;    // the set whose alternatives are being collected
  int nested_set = -1;  // the nested set part, open until the next outer boundary line
  int current = -1;     // the part whose header or body runs
  bool in_header = false;
  int kept = static_cast<int>(parts.size());  // parts with content so far
  auto close = [&](int part, std::size_t end) {
    if (part < 0 || parts[part].begin == 0) return;
    parts[part].end = end;
    if (end > parts[part].begin) ++kept;
    // An empty part makes no file: its record goes, so that empty parts cost nothing.
    else if (part == static_cast<int>(parts.size()) - 1 && part != set && part != nested_set) parts.pop_back();
  };
  while (at < message.size()) {
    if (kept > kMaxParts) {
      scan.too_many = true;
      return scan;
    }
    std::size_t line_start = at;
    if (in_header) {
      std::string line = HeaderLine(message, &at);
      HeaderField field;
      int parsed = ParseMimeHeaderLine(line, &field);
      AttachmentStruct& part = parts[current];
      if (parsed == -1) {
        in_header = false;
        part.begin = at;
        HeaderField type;
        std::string typeline = "Content-Type: " + part.contenttype;
        int typed = ParseMimeHeaderLine(typeline, &type);
        std::string nested = nested_set < 0 && !part.contenttype.empty() ? BoundaryOf(type, typed, true) : "";
        if (!nested.empty()) {
          inner = "--" + nested;
          nested_set = set = current;
          current = -1;
        }
      } else if (parsed != 2) {
        if (Named(field, "Content-Type")) {
          part.contenttype = field.rest;
          if (set >= 0 && set != current) parts[set].alternatives.push_back(part.contenttype);
        } else if (Named(field, "Content-Disposition")) part.disposition = field.rest;
        else if (Named(field, "Content-ID")) part.contentid = field.rest;
        else if (Named(field, "Content-Transfer-Encoding")) part.encoding = field.value;
      }
      continue;
    }
    std::string_view line = NextLine(message, at, &at);
    if (!inner.empty() && StartsWith(line, inner)) {
      close(current, line_start);
      current = -1;
      if (StartsWith(line.substr(inner.size()), "--")) {
        inner.clear();  // the rest up to the next outer boundary line belongs to the set alone
        set = top_set;
        continue;
      }
    } else if (StartsWith(line, outer)) {
      close(current, line_start);
      close(nested_set, line_start);
      current = nested_set = -1;
      inner.clear();
      set = top_set;
      if (StartsWith(line.substr(outer.size()), "--")) break;
    } else {
      continue;
    }
    parts.push_back({});
    current = static_cast<int>(parts.size()) - 1;
    in_header = true;
  }
  // A message cut short: the open parts run to its end.
  if (at >= message.size()) {
    close(current, message.size());
    close(nested_set, message.size());
  }
  for (AttachmentStruct& part : parts) {
    if (part.alternatives.empty()) continue;
    std::string joined;
    for (const std::string& type : part.alternatives) joined += (joined.empty() ? "" : "^") + type;
    part.contentid = joined;
  }
  return scan;
}

bool WritePart(const Settings& settings, Files& files, const std::string& shown, std::string_view content) {
  std::string path = constructfilename(settings, files, shown, kKudWrite);
  return !path.empty() && WriteFileReplacing(path, content);
}

// A part file that cannot be written is skipped.
void saveattachment(const Settings& settings, Files& files, std::string_view message, const AttachmentStruct& part,
                    const std::string& shown) {
  std::string_view body = message.substr(part.begin, part.end - part.begin);
  if (EqualsIgnoreCase(part.encoding, "base64")) WritePart(settings, files, shown, DecodeStandardBase64(body));
  else if (EqualsIgnoreCase(part.encoding, "quoted-printable"))
    WritePart(settings, files, shown, DecodeQuotedPrintable(body));
  else WritePart(settings, files, shown, body);
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string DecodeStandardBase64(std::string_view text) {
  std::string out;
  unsigned long group = 0;
  int held = 0;
  auto flush = [&] {
    // Two characters hold one byte, three hold two; a lone character holds none.
    if (held == 2) out += static_cast<char>((group >> 4) & 0xFF);
    if (held == 3) {
      out += static_cast<char>((group >> 10) & 0xFF);
      out += static_cast<char>((group >> 2) & 0xFF);
    }
    group = 0;
    held = 0;
  };
  for (char c : text) {
    if (c == '=') {
      flush();
      continue;
    }
    int v = Base64Value(c);
    if (v < 0) continue;
    group = (group << 6) | static_cast<unsigned long>(v);
    if (++held == 4) {
      out += static_cast<char>((group >> 16) & 0xFF);
      out += static_cast<char>((group >> 8) & 0xFF);
      out += static_cast<char>(group & 0xFF);
      group = 0;
      held = 0;
    }
  }
  flush();
  return out;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\n';
      i += 2;
    } else if (c == '=') {
      std::size_t j = i + 1;
      while (j < text.size() && IsBlank(text[j])) ++j;  // blanks a mailer left before a soft break
      if (j == text.size() || text.substr(j, 2) == "\r\n") {
        i = std::min(j + 2, text.size());
      } else if (i + 2 < text.size() && AsciiHexValue(text[i + 1]) >= 0 && AsciiHexValue(text[i + 2]) >= 0) {
        out += static_cast<char>(AsciiHexValue(text[i + 1]) * 16 + AsciiHexValue(text[i + 2]));
        i += 3;
      } else {
        out += '=';
        ++i;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

Data* do_netmailparse(const Settings& settings, Files& files, Data* mailfile, Data* mailboxdir) {
  const std::string& file = mailfile->first();
  const std::string& dir = mailboxdir->first();
  if (file.empty()) return NetStatusTable(false, "Missing Filename");
  if (dir.empty()) return NetStatusTable(false, "Missing Mailbox Directory");
  std::string path = constructfilename(settings, files, dir + "/" + file, kKudRead);
  std::string message;
  if (path.empty() || !IsRegularFile(path)) return NetStatusTable(false, "Cannot open input mail file");
  if (!ReadWholeFile(path, message)) return NetStatusTable(false, "Failed to read mail file.");
  if (dir.size() + 25 > kMaxPhysicalName) return NetStatusTable(false, "Mailbox filename too long");

  std::size_t slash = file.rfind('/');
  std::size_t dot = file.rfind('.');
  std::string base = dot == npos || (slash != npos && dot < slash) ? file : file.substr(0, dot);
  MessageScan scan = lookforattachments(message);
  if (scan.too_many) return NetStatusTable(false, Fmt("Mail file has more than %d parts", kMaxParts));
  int written = 0;
  std::size_t bytes = 0;  // as stored; a decoded part is never longer
  for (const AttachmentStruct& part : scan.parts) {
    if (part.end <= part.begin) continue;
    ++written;
    bytes += part.end - part.begin;
  }
  // Refused before any part file is written.
  if (written > kMaxParts) return NetStatusTable(false, Fmt("Mail file has more than %d parts", kMaxParts));
  if (bytes > kMaxPartBytes)
    return NetStatusTable(false, Fmt("Mail file parts take more than %zu bytes", kMaxPartBytes));
  Data* table = DataSetRowsAndCols(DataCreateText(), 8, 1 + std::max(written, 1));
  DataPutIndexNumber(table, 1, 0, static_cast<long>(message.size()));
  DataPutIndex(table, 2, 0, scan.from);
  DataPutIndex(table, 3, 0, scan.subject);
  DataPutIndex(table, 4, 0, scan.date);
  DataPutIndex(table, 5, 0, scan.to);
  if (scan.parts.empty()) {
    DataPutIndex(table, 7, 0, "none");
    std::size_t header_end = message.find("\r\n\r\n");
    std::string_view body = message;
    if (header_end != npos) body.remove_prefix(header_end + 4);
    std::string name = base + "-1.txt";
    std::string shown = dir + "/" + name;
    std::string out = constructfilename(settings, files, shown, kKudWrite);
    const char* failure = out.empty()                      ? "error opening message file "
                          : !WriteFileReplacing(out, body) ? "error writing message file "
                                                           : nullptr;
    if (failure) {
      DataFree(table);
      return NetStatusTable(false, failure + shown);
    }
    DataPutIndex(table, 0, 1, name);
    DataPutIndex(table, 1, 1, scan.ctype.empty() ? "text/plain" : scan.ctype);
    DataPutIndex(table, 2, 1, scan.cdisp);
  } else {
    long n = 0;
    for (const AttachmentStruct& part : scan.parts) {
      if (part.end <= part.begin) continue;
      ++n;
      std::string name = base + "-" + std::to_string(n) + ".txt";
      saveattachment(settings, files, message, part, dir + "/" + name);
      int row = static_cast<int>(n);
      DataPutIndex(table, 0, row, name);
      DataPutIndex(table, 1, row, part.contenttype);
      DataPutIndex(table, 2, row, part.disposition);
      DataPutIndex(table, 3, row, part.contentid);
    }
  }
  DataPutIndex(table, 0, 0, "TRUE");
  return table;
}

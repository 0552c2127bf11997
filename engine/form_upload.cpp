// Multipart form input (multipart/form-data): text fields and uploaded files, read as the body
// arrives, so that an upload goes to its file piece by piece and is never held whole.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/mystring.h"
#include "engine/form_decoding.h"
#include "engine/form_input.h"
#include "files/files_part.h"
#include "platform/files.h"
#include "settings/config.h"
#include "settings/settings.h"

namespace {

constexpr std::size_t kMaxSeparatorRun = 100;
// A part's header lines are looked for in this much of it; a longer header ends the input.
constexpr std::size_t kMaxPartHeader = 64 * 1024;

// An uploaded file is stored under its field name only when that name makes a plain file name.
bool IsUploadName(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name)
    if (!IsAsciiAlnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

// The leading run of '-' and digits that older clients begin the body with.
std::string LeadingSeparator(std::string_view body) {
  std::size_t n = 0;
  while (n < body.size() && (body[n] == '-' || IsAsciiDigit(static_cast<unsigned char>(body[n])))) ++n;
  if (n > kMaxSeparatorRun || n == 0) exit_message("Only Netscape 2.0+ Format for Files Upload is Supported");
  return std::string(body.substr(0, n));
}

std::size_t FindIn(std::string_view text, std::string_view separator, std::size_t from) {
  if (from > text.size()) return std::string_view::npos;
  const void* at = ::memmem(text.data() + from, text.size() - from, separator.data(), separator.size());
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
}

// The body as it comes: what has been read and not yet taken is the window.
class BodyWindow {
 public:
  explicit BodyWindow(BodyPieces pieces) : pieces_(std::move(pieces)) {}
  std::string_view Window() const { return std::string_view(buffer_).substr(taken_); }
  bool Ended() const { return ended_; }
  std::size_t BytesRead() const { return read_; }
  void Take(std::size_t n) { taken_ += n; }
  // Reads the next piece; false once the body has ended.
  bool More() {
    if (ended_) return false;
    if (taken_ > 0 && taken_ >= buffer_.size() / 2) {
      buffer_.erase(0, taken_);
      taken_ = 0;
    }
    std::size_t before = buffer_.size();
    ended_ = !pieces_(buffer_);
    read_ += buffer_.size() - before;
    return !ended_;
  }

 private:
  BodyPieces pieces_;
  std::string buffer_;
  std::size_t taken_ = 0;
  std::size_t read_ = 0;
  bool ended_ = false;
};

enum class HeadResult { kNeedMore, kSkipPart, kStop, kPart };

struct PartHead {
  HeadResult result = HeadResult::kNeedMore;
  std::string field;
  std::string filename;
  bool is_file = false;
  std::size_t content = 0;  // where the content begins in the window
  std::size_t width = 0;    // the line end before the next separator that is not content
};

// The header of the part that begins the window. The window holds the whole part when the next
// separator is in it or the body has ended; otherwise a header that reaches past what has come
// asks for more.
PartHead ReadPartHead(std::string_view v, std::string_view separator, bool ended) {
  PartHead h;
  const std::size_t next = v.find(separator);
  const bool whole = next != std::string_view::npos || ended;
  // Short of the window's end a separator may begin that has not wholly come yet.
  const std::size_t limit = next != std::string_view::npos ? next
                            : ended                        ? v.size()
                                                           : v.size() - std::min(v.size(), separator.size() - 1);
  auto short_of = [&](HeadResult when_whole) {
    h.result = whole ? when_whole : HeadResult::kNeedMore;
    return h;
  };
  std::size_t after = 0;
  if (!findtok("name=", v, limit, 0, &after))
    return short_of(next == std::string_view::npos ? HeadResult::kStop : HeadResult::kSkipPart);
  // A header cut short (no closing quote before the separator) ends the input.
  std::size_t open = v.find('"', after);
  std::size_t close = open < limit ? v.find('"', open + 1) : std::string_view::npos;
  if (close >= limit) return short_of(HeadResult::kStop);
  h.field.assign(v.substr(open + 1, close - open - 1));
  std::size_t pos = close + 1;
  if (pos >= limit && !whole) return h;
  h.is_file = pos < v.size() && v[pos] == ';';
  if (h.is_file) {
    std::size_t fopen = v.find('"', pos);
    std::size_t fclose = fopen < limit ? v.find('"', fopen + 1) : std::string_view::npos;
    if (fclose >= limit) return short_of(HeadResult::kStop);
    h.filename.assign(v.substr(fopen + 1, fclose - fopen - 1));
    pos = fclose + 1;
  }
  if (next == std::string_view::npos && ended) exit_message("No separator-parse_upload");
  auto broken = [&](const char* message) {
    if (!whole) return h;
    exit_message(message);
  };
  std::size_t lf = v.find('\n', pos);
  if (lf == std::string_view::npos || lf >= limit) return broken("No separator break(1) parse_upload");
  // Header lines up to the empty one; its line end is the one that comes before the separator.
  std::size_t line = lf + 1;
  while (h.width == 0) {
    if (line >= limit || (v[line] == '\r' && line + 1 >= limit)) return broken("No separator break(2) parse_upload");
    if (v[line] == '\n') {
      h.width = 1;
    } else if (v.substr(line, 2) == "\r\n") {
      h.width = 2;
    } else {
      std::size_t end = v.find('\n', line);
      if (end == std::string_view::npos || end >= limit) return broken("No separator break(2) parse_upload");
      line = end + 1;
      continue;
    }
    line += h.width;
  }
  h.content = line;
  h.result = HeadResult::kPart;
  return h;
}

// Reads the header of the next part, as much of the body as it needs.
PartHead NextPartHead(BodyWindow& in, std::string_view separator) {
  while (true) {
    PartHead h = ReadPartHead(in.Window(), separator, in.Ended());
    if (h.result != HeadResult::kNeedMore) return h;
    // A header longer than the bound is read as if the body ended there.
    if (in.Window().size() > kMaxPartHeader) return ReadPartHead(in.Window(), separator, true);
    in.More();
  }
}

// Hands `sink` the content up to the next separator, less the `width` bytes of line end before
// it, and takes the separator; false when the body ends first.
template <typename Sink>
bool CopyToSeparator(BodyWindow& in, std::string_view separator, std::size_t width, Sink&& sink) {
  std::size_t from = 0;
  // What may still turn out to be the line end and a separator that has not wholly come.
  const std::size_t keep = separator.size() - 1 + width;
  while (true) {
    std::string_view v = in.Window();
    std::size_t at = FindIn(v, separator, from);
    if (at != std::string_view::npos) {
      sink(v.substr(0, at >= width ? at - width : 0));
      in.Take(at + separator.size());
      return true;
    }
    if (v.size() > keep) {
      sink(v.substr(0, v.size() - keep));
      in.Take(v.size() - keep);
    }
    std::size_t left = in.Window().size();
    from = left >= separator.size() ? left - separator.size() + 1 : 0;
    if (!in.More()) return false;
  }
}

// The upload's content goes straight to the file the run holds it in.
class UploadFile {
 public:
  UploadFile(const Settings& settings, Files& files, const std::string& field) {
    std::string path = HoldUpload(settings.config, files.uploads, field);
    if (!path.empty()) fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) exit_message("Can't Open Upload File");
  }
  ~UploadFile() { ::close(fd_); }
  UploadFile(const UploadFile&) = delete;
  UploadFile& operator=(const UploadFile&) = delete;
  void operator()(std::string_view piece) {
    if (!WriteAll(fd_, piece)) exit_message("Can't Open Upload File");
  }

 private:
  int fd_ = -1;
};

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

void parse_upload(EngineForms& forms, Variables& vars, const Settings& settings, Files& files, BodyPieces pieces,
                  std::string_view boundary) {
  FormDecoding decoding(vars, forms, 0);
  BodyWindow in(std::move(pieces));
  // The separator a browser announces; the body's leading run when the content type has none.
  std::string separator;
  if (boundary.empty()) {
    while (in.Window().size() <= kMaxSeparatorRun && in.More()) {}
    separator = LeadingSeparator(in.Window());
  } else {
    separator = "--" + std::string(boundary);
  }
  if (!CopyToSeparator(in, separator, 0, [](std::string_view) {})) {
    decoding.Finish();
    return;
  }
  while (true) {
    PartHead head = NextPartHead(in, separator);
    if (head.result == HeadResult::kStop) break;
    if (head.result == HeadResult::kSkipPart) {
      if (!CopyToSeparator(in, separator, 0, [](std::string_view) {})) break;
      continue;
    }
    in.Take(head.content);
    // Only fields the form offered are taken, and a sub-application button is seen, as for
    // URL-encoded input.
    std::string accepted;
    std::string plain, cols, rows;
    bool taken = VnameCheck(forms, std::string_view(head.field).substr(0, head.field.find('[')), accepted) != 0;
    bool cell = taken && ParseUploadVariable(head.field, plain, cols, rows) != 0;
    if (head.is_file && (cell || !IsUploadName(head.field))) taken = false;
    std::string content;
    bool separated;
    if (!taken) {
      separated = CopyToSeparator(in, separator, head.width, [](std::string_view) {});
    } else if (head.is_file) {
      UploadFile file(settings, files, head.field);
      separated = CopyToSeparator(in, separator, head.width, file);
    } else {
      separated = CopyToSeparator(in, separator, head.width, [&](std::string_view piece) { content += piece; });
    }
    if (!separated) exit_message("No separator-parse_upload");
    if (!taken) continue;
    decoding.SetInputBytes(in.BytesRead());
    std::string_view stored = head.is_file ? std::string_view(head.filename) : content;
    if (cell) decoding.StoreCell(accepted, cols, rows, stored);
    else decoding.StorePlain(accepted, stored);
  }
  decoding.Finish();
}

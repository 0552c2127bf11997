// URL-encoded form input: a query string or an application/x-www-form-urlencoded body.
#include "core/errors.h"
#include "core/mystring.h"
#include "engine/form_decoding.h"
#include "engine/form_input.h"

namespace {

// A field name (before any cell suffix) is held in 51 characters; a longer one cannot be a
// field the form offered and is refused.
constexpr std::size_t kMaxFieldName = 51;
// The digit runs of a cell suffix are held in 99 characters.
constexpr std::size_t kMaxSuffixDigits = 99;

bool IsHexDigit(char c) {
  return IsAsciiDigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
  if (IsAsciiDigit(static_cast<unsigned char>(c))) return c - '0';
  return AsciiUpper(c) - 'A' + 10;
}

bool IsSuffixBlank(char c) { return c == '+' || IsAsciiSpace(static_cast<unsigned char>(c)); }

}  // namespace

char ssed(char ch1, char ch2) {
  if (!IsHexDigit(ch1) || !IsHexDigit(ch2)) return 0;
  int value = HexValue(ch1) * 16 + HexValue(ch2);
  if (value == 13) return 1;
  if (value == 3) return 0;
  return static_cast<char>(value);
}

short ParseIndexValues(std::string_view q, std::size_t* beginindex, std::string& col, std::string& row) {
  std::size_t i = *beginindex;
  auto token = [&](const char* t) {
    if (q.substr(i, 3) != t) return false;
    i += 3;
    return true;
  };
  auto blanks = [&] {
    while (i < q.size() && IsSuffixBlank(q[i])) ++i;
  };
  auto digits = [&](std::string& out) {
    out.clear();
    while (i < q.size() && IsAsciiDigit(static_cast<unsigned char>(q[i]))) out += q[i++];
    return out.size() <= kMaxSuffixDigits;
  };
  if (!token("%5B")) return 0;
  blanks();
  if (!digits(col)) return 0;
  blanks();
  if (token("%5D")) {
    row = "1";
  } else {
    if (!token("%2C")) return 0;
    blanks();
    if (!digits(row)) return 0;
    blanks();
    if (!token("%5D")) return 0;
  }
  *beginindex = i;
  return 1;
}

void parse_query(EngineForms& forms, Variables& vars, std::string_view qstr) {
  qstr = qstr.substr(0, qstr.find('\0'));
  FormDecoding decoding(vars, forms, qstr.size());
  std::string name, value, col, row;
  bool in_value = false, is_cell = false;
  // A pair without '=' names no value and is not stored.
  auto store = [&](bool last) {
    std::string accepted;
    if (in_value && name.size() <= kMaxFieldName && VnameCheck(forms, name, accepted) && !(last && accepted.empty())) {
      if (is_cell) decoding.StoreCell(accepted, col, row, value);
      else decoding.StorePlain(accepted, value);
    }
    name.clear();
    value.clear();
    in_value = is_cell = false;
  };
  std::size_t i = 0;
  while (i < qstr.size()) {
    char c = qstr[i];
    if (c == '&') {
      store(false);
      ++i;
    } else if (c == '=' && !in_value) {
      in_value = true;
      ++i;
    } else if (c == '%' && !in_value) {
      if (!ParseIndexValues(qstr, &i, col, row))
        exit_message(Fmt("Wrong Variable Name %s In Form", HtmlEscape(qstr.substr(i)).c_str()));
      is_cell = true;
    } else if (c == '%') {
      // An escape cut short by the end of the input is kept as written, like one that is no escape.
      std::string_view escape = qstr.substr(i + 1, 2);
      char byte = escape.size() == 2 ? ssed(escape[0], escape[1]) : 0;
      if (byte == 0) value += "[" + std::string(escape) + "]";
      else if (byte != 1) value += byte;
      i += 1 + escape.size();
    } else {
      // '+' is a blank; an '=' inside a value stays in it.
      (in_value ? value : name) += c == '+' ? ' ' : c;
      ++i;
    }
  }
  store(true);
  decoding.Finish();
}

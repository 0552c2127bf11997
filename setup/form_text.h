// The wizard's POST body: read once, split into fields at '&', each field URL-decoded only after
// the split, so a decoded '&' or '=' stays inside its value.
#pragma once

#include <string>
#include <string_view>

namespace norvane {

constexpr long kFormLimit = 20000;
// A browser sends the form at once: a body still coming after this long holds the program no
// longer.
constexpr int kFormSeconds = 10;

// '+' as a blank and every %XX escape (either case) as its byte, in one pass.
std::string UrlDecode(std::string_view text);

class FormText {
 public:
  FormText() = default;
  explicit FormText(std::string raw) : raw_(std::move(raw)) {}

  // agetstdin: min(length, kFormLimit) bytes of the descriptor, fewer at the end of input;
  // false when they have not all come within kFormSeconds.
  bool Read(long length, int fd);

  // agetfield: the value of the first field of that name (given with its '=', "cgidir="),
  // blanks at its start skipped; "NOK" when the form has no such field.
  std::string Field(std::string_view name_with_equals) const;

 private:
  std::string raw_;
};

}  // namespace norvane

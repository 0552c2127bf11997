// The wizard's POST body: read once, split into fields at '&', each field URL-decoded only after
// the split, so a decoded '&' or '=' stays inside its value.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace norvane {

constexpr long kFormLimit = 20000;

// '+' as a blank and every %XX escape (either case) as its byte, in one pass.
std::string UrlDecode(std::string_view text);

class FormText {
 public:
  FormText() = default;
  explicit FormText(std::string raw) : raw_(std::move(raw)) {}

  // agetstdin: min(length, kFormLimit) bytes, fewer at the end of input.
  void Read(long length, std::FILE* in);

  // agetfield: the value of the first field of that name (given with its '=', "cgidir="),
  // blanks at its start skipped; "NOK" when the form has no such field.
  std::string Field(std::string_view name_with_equals) const;

 private:
  std::string raw_;
};

}  // namespace norvane

// A text handed to the comparators and truth tests: absent (how an empty cell is held) or
// present, possibly empty. A few of them answer an absent and a present empty text apart.
#pragma once

#include <string>
#include <string_view>

class TextArg {
 public:
  constexpr TextArg() = default;  // absent
  // A cell: the empty cell is absent.
  TextArg(const std::string& cell) : text_(cell), present_(!cell.empty()) {}  // NOLINT(runtime/explicit)
  // A C text: null is absent, "" is present and empty.
  constexpr TextArg(const char* text)
      : text_(text ? std::string_view(text) : std::string_view()), present_(text != nullptr) {}  // NOLINT
  static constexpr TextArg Present(std::string_view text) { return TextArg(text, true); }

  constexpr bool absent() const { return !present_; }
  constexpr std::string_view view() const { return text_; }

 private:
  constexpr TextArg(std::string_view text, bool present) : text_(text), present_(present) {}
  std::string_view text_;
  bool present_ = false;
};

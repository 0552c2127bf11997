// What the generated call-form rules need: the text-parameter adaptor.
#pragma once

#include <string>
#include <string_view>

#include "core/data.h"
#include "library/text_arg.h"

// A text parameter (T): the first cell of the argument's value (empty for a value without
// cells), as whichever text type the operation takes.
class CellText {
 public:
  explicit CellText(const Data* data) : text_(data && data->type == DATA_TEXT ? &data->first() : &Data::empty_cell()) {}
  operator const char*() const { return text_->c_str(); }
  operator std::string_view() const { return *text_; }
  operator const std::string&() const { return *text_; }
  operator TextArg() const { return TextArg(*text_); }
  const std::string& str() const { return *text_; }

 private:
  const std::string* text_;
};

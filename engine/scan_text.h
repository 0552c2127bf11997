// A text read at the positions of the page it was cut from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// Text scanned at page positions. A tag's work copy starts at the tag's own page position, so
// a position the rewriter computes is also a page position; outside the text it reads NUL.
class ScanText {
 public:
  ScanText() = default;
  ScanText(std::string_view text, long base) : text_(text), base_(base) {}
  char operator[](long pos) const {
    pos -= base_;
    return (pos >= 0 && static_cast<std::size_t>(pos) < text_.size()) ? text_[static_cast<std::size_t>(pos)] : '\0';
  }
  // The text from `from` up to `to` (exclusive), clipped to what is there.
  std::string_view Slice(long from, long to) const {
    long lo = std::max(from, base_);
    long hi = std::min(to, end());
    if (hi <= lo) return {};
    return text_.substr(static_cast<std::size_t>(lo - base_), static_cast<std::size_t>(hi - lo));
  }
  long base() const { return base_; }
  long end() const { return base_ + static_cast<long>(text_.size()); }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  long base_ = 0;
};

// Tables for the table built-in tests, written as text: rows separated by ';', cells by '|'.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data.h"

struct DataFreer {
  void operator()(Data* data) const { DataFree(data); }
};
using Value = std::unique_ptr<Data, DataFreer>;

inline Value Cells(const std::vector<std::vector<std::string>>& rows) {
  std::size_t width = 1;
  for (const auto& row : rows) width = std::max(width, row.size());
  Data* data = DataCreateText();
  DataSetRowsAndColsText(data, static_cast<int>(width), static_cast<int>(std::max<std::size_t>(rows.size(), 1)));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) data->text[r * width + c] = rows[r][c];
  return Value(data);
}

inline Value T(std::string_view spec) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  for (char ch : spec) {
    if (ch == ';') rows.emplace_back(1);
    else if (ch == '|') rows.back().emplace_back();
    else rows.back().back() += ch;
  }
  return Cells(rows);
}

// A one-cell value holding any text.
inline Value V(std::string_view text) { return Value(DataCreateString(text)); }

// The notation of a table; takes the result over and frees it.
inline std::string Show(Data* result) {
  Value owned(result);
  std::string text;
  for (int r = 0; r < result->rows; ++r) {
    if (r > 0) text += ';';
    for (int c = 0; c < result->cols; ++c) {
      if (c > 0) text += '|';
      text += result->cell(c, r);
    }
  }
  return text;
}

// The shape and cells, for results whose shape the notation cannot tell (empty cells).
inline std::string Shape(Data* result) {
  int cols = result->cols, rows = result->rows;
  return std::to_string(cols) + "x" + std::to_string(rows) + ":" + Show(result);
}

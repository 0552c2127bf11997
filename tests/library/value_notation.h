// Values written as text for table-driven tests: "abc" is a single value, "{a,b;c,d}" a table
// of two columns and two rows (',' between cells, ';' between rows; an empty cell is empty).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/data.h"

using Value = std::unique_ptr<Data>;

inline Value Make(std::string_view text) {
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return Value(DataCreateString(text));
  std::vector<std::vector<std::string>> rows(1);
  rows.back().emplace_back();
  for (char c : text.substr(1, text.size() - 2)) {
    if (c == ',') {
      rows.back().emplace_back();
    } else if (c == ';') {
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  Value data(DataCreateText());
  DataSetRowsAndColsText(data.get(), static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      DataPutIndex(data.get(), static_cast<int>(c), static_cast<int>(r), rows[r][c]);
  return data;
}

// The notation of a value: a single value's cell, or a table in braces.
inline std::string Show(const Data* data) {
  if (data->rows == 1 && data->cols == 1) return data->first();
  std::string out = "{";
  for (int r = 0; r < data->rows; ++r) {
    if (r) out += ';';
    for (int c = 0; c < data->cols; ++c) {
      if (c) out += ',';
      out += data->cell(c, r);
    }
  }
  return out + "}";
}

// Runs a built-in on values given as text and frees what it made; the result as text.
template <typename... Args>
std::string Call(Data* (*function)(Args...), std::initializer_list<std::string_view> args) {
  std::vector<Value> values;
  for (std::string_view arg : args) values.push_back(Make(arg));
  EXPECT_EQ(values.size(), sizeof...(Args));
  if (values.size() != sizeof...(Args)) return "<wrong argument count>";
  Data* result = nullptr;
  [&]<std::size_t... I>(std::index_sequence<I...>) { result = function(values[I].get()...); }
  (std::index_sequence_for<Args...>{});
  std::string shown = Show(result);
  bool is_argument = false;
  for (const Value& value : values) is_argument = is_argument || value.get() == result;
  if (!is_argument) DataFree(result);
  return shown;
}

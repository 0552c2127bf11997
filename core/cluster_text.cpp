#include "core/cluster_text.h"

#include "core/data.h"
#include "core/int_string.h"

void DataWriteToClusterText(const Data* data, std::string& out) {
  WriteIntString(data->cols, out);
  WriteIntString(data->rows, out);
  for (int row = 0; row < data->rows; ++row)
    for (int col = 0; col < data->cols; ++col) {
      const std::string& cell = data->cell(col, row);
      WriteIntString(static_cast<std::int64_t>(cell.size()), out);
      out += cell;
    }
}

Data* DataReadFromClusterText(std::string_view buff, std::size_t* bidx) {
  if (*bidx >= buff.size()) return nullptr;
  ByteReader in{buff, *bidx};
  std::size_t cells = 0;
  Data* table = ReadTableSize(in, &cells);
  if (!table) return nullptr;
  for (std::size_t i = 0; i < cells; ++i) {
    std::int64_t length = ReadIntString(in);
    std::string_view bytes;
    if (length < 0 || !in.Take(static_cast<std::size_t>(length), &bytes)) {
      DataFree(table);
      return nullptr;
    }
    table->text[i].assign(bytes);
  }
  *bidx = in.pos;
  return table;
}

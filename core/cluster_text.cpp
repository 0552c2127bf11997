#include "core/cluster_text.h"

#include "core/data.h"
#include "core/int_string.h"

namespace {

// A peer's table holds at most one cell for every four of its own bytes, beyond what is left of
// the reply's spare cells: an empty cell is sent in one byte but held in about 32.
constexpr std::size_t kBytesPerCell = 4;

// The table's size and the end of its cells, walked without holding any of them; false when the
// cells run past the bytes.
bool TableExtent(ByteReader in, std::size_t* cells, std::size_t* end) {
  std::int64_t cols = ReadIntString(in), rows = ReadIntString(in);
  if (cols < 0 || rows < 0) return false;
  // The size's own checks judge a size beyond the bytes.
  if (static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows) > in.remaining()) return false;
  *cells = static_cast<std::size_t>(cols * rows);
  for (std::size_t i = 0; i < *cells; ++i) {
    std::int64_t length = ReadIntString(in);
    std::string_view bytes;
    if (length < 0 || !in.Take(static_cast<std::size_t>(length), &bytes)) return false;
  }
  *end = in.pos;
  return true;
}

}  // namespace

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

Data* DataReadFromClusterText(std::string_view buff, std::size_t* bidx, std::size_t* spare_cells) {
  if (*bidx >= buff.size()) return nullptr;
  ByteReader in{buff, *bidx};
  std::size_t cells = 0, end = 0;
  if (!TableExtent(in, &cells, &end)) return nullptr;
  std::size_t paid = (end - *bidx) / kBytesPerCell;
  if (cells > paid) {
    if (cells - paid > *spare_cells) return nullptr;
    *spare_cells -= cells - paid;
  }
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

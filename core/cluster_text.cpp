#include "core/cluster_text.h"

#include "core/data.h"
#include "core/int_string.h"

namespace {

// A peer's table holds at most one cell for every four of its bytes, beyond a fixed allowance:
// an empty cell is sent in one byte but held in about 32, so a reply of empty cells would cost
// the run far more than it sent.
constexpr std::size_t kBytesPerCell = 4;
constexpr std::size_t kAllowedCells = 1 << 20;

bool CellsWithinBytes(ByteReader in) {
  std::int64_t cols = ReadIntString(in), rows = ReadIntString(in);
  if (cols <= 0 || rows <= 0) return true;  // the size's own checks judge it
  return static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows) <=
         in.remaining() / kBytesPerCell + kAllowedCells;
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

Data* DataReadFromClusterText(std::string_view buff, std::size_t* bidx) {
  if (*bidx >= buff.size()) return nullptr;
  ByteReader in{buff, *bidx};
  if (!CellsWithinBytes(in)) return nullptr;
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

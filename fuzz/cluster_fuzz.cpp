// Cluster text, as member hosts send tables to each other: every table read writes back to text
// that reads as the same table.
#include "core/cluster_text.h"
#include "core/data.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInstallation();
  std::string_view bytes = FuzzText(data, size);
  std::size_t at = 0, spare = kClusterSpareCells;
  RunUntilExit([&] {
    while (at < bytes.size()) {
      std::size_t before = at;
      Data* table = DataReadFromClusterText(bytes, &at, &spare);
      if (!table) break;
      std::string text;
      DataWriteToClusterText(table, text);
      std::size_t again_at = 0, again_spare = kClusterSpareCells;
      Data* again = DataReadFromClusterText(text, &again_at, &again_spare);
      if (!again || again->rows != table->rows || again->cols != table->cols || again->text != table->text)
        FuzzFail("a table written as cluster text reads back different");
      DataFree(again);
      DataFree(table);
      if (at <= before) break;
    }
  });
  return 0;
}

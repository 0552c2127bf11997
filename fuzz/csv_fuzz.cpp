// CSV text to a table in both field readers, with chosen delimiters, and the table back to CSV.
#include "core/data.h"
#include "core/errors.h"
#include "fuzz/fuzz_support.h"
#include "library/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInstallation();
  if (size < 2) return 0;
  std::string delim(1, static_cast<char>(data[0]));
  std::string escape(1, static_cast<char>(data[1]));
  Data* text = DataCreateString(FuzzText(data + 2, size - 2));
  RunUntilExit([&] {
    Data* plain = CSVToTable1(text);
    Data* chosen = CSVToTable3(text, delim, escape);
    Data* back = TableToCSV3(RunErrors(), chosen, delim, escape);
    Data* again = CSVToTable3(back, delim, escape);
    Data* quoted = TableToCSV1(RunErrors(), plain);
    for (Data* d : {plain, chosen, back, again, quoted}) DataFree(d);
  });
  DataFree(text);
  return 0;
}

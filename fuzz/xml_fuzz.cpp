// XML paths over any text: the first line is the path, the rest the document; every reader and
// editor of the family runs in both letter-case modes.
#include "core/data.h"
#include "fuzz/fuzz_support.h"
#include "library/xml_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInstallation();
  std::string_view bytes = FuzzText(data, size);
  std::size_t line = bytes.find('\n');
  if (line == std::string_view::npos) return 0;
  Data* path = DataCreateString(bytes.substr(0, line), "fuzz");
  Data* xml = DataCreateString(bytes.substr(line + 1), "fuzz");
  Data* attr = DataCreateString("a", "fuzz");
  Data* piece = DataCreateString("<n a=\"1\">v</n>", "fuzz");
  Data* count = DataCreateString("2", "fuzz");
  for (int mode : {1, 2}) {
    xmlcasecompare = mode;
    RunUntilExit([&] {
      Data* answers[] = {XMLGet(xml, path), XMLGetValue(xml, path), XMLGetAttributes(xml, path),
                         XMLGetAttributeValue(xml, path, attr), XMLGetRec(xml, count),
                         XMLGetRecAttribute(xml, count, attr), XMLEdit(xml, path, piece),
                         XMLEditValue(xml, path, piece), XMLEditAttribute(xml, path, attr, count),
                         XMLDelete(xml, path), XMLDeleteAttribute(xml, path, attr),
                         XMLInsertBefore(xml, path, piece), XMLInsertAfter(xml, path, piece),
                         XMLChopLeftBefore(xml, path), XMLChopLeftAfter(xml, path),
                         XMLChopRightBefore(xml, path), XMLChopRightAfter(xml, path),
                         XMLLocateBefore(xml, path)};
      for (Data* d : answers) DataFree(d, "fuzz");
    });
  }
  for (Data* d : {path, xml, attr, piece, count}) DataFree(d, "fuzz");
  return 0;
}

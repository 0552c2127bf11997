// XML paths over any text: the first line is the path, the rest the document; every reader and
// editor of the family runs in both letter-case modes.
#include "core/data.h"
#include "core/errors.h"
#include "fuzz/fuzz_support.h"
#include "library/xml_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInstallation();
  std::string_view bytes = FuzzText(data, size);
  std::size_t line = bytes.find('\n');
  // Input without a newline has no document part and is skipped. A newline at offset 0 gives an
  // empty path, and one at the very end an empty document.
  if (line == std::string_view::npos) return 0;
  Data* path = DataCreateString(bytes.substr(0, line));
  Data* xml = DataCreateString(bytes.substr(line + 1));
  Data* attr = DataCreateString("a");
  // Passed as the new content to the edit and insert calls alike, so XMLEditValue also receives
  // markup as a value.
  Data* piece = DataCreateString("<n a=\"1\">v</n>");
  Data* count = DataCreateString("2");
  for (XmlCase mode : {XmlCase::kExact, XmlCase::kAny}) {
    // Each mode has its own guard: an exit during kExact skips the remaining calls of that pass,
    // but kAny still runs.
    RunUntilExit([&] {
      // A braced list is evaluated left to right, so the calls run in the order written, all on
      // the same xml cell.
      Data* answers[] = {XMLGet(mode, xml, path),
                         XMLGetValue(mode, xml, path),
                         XMLGetAttributes(mode, xml, path),
                         XMLGetAttributeValue(mode, xml, path, attr),
                         XMLGetRec(mode, xml, count),
                         XMLGetRecAttribute(mode, xml, count, attr),
                         XMLEdit(mode, xml, path, piece),
                         XMLEditValue(mode, xml, path, piece),
                         XMLEditAttribute(RunErrors(), mode, xml, path, attr, count),
                         XMLDelete(mode, xml, path),
                         XMLDeleteAttribute(mode, xml, path, attr),
                         XMLInsertBefore(mode, xml, path, piece),
                         XMLInsertAfter(mode, xml, path, piece),
                         XMLChopLeftBefore(mode, xml, path),
                         XMLChopLeftAfter(mode, xml, path),
                         XMLChopRightBefore(mode, xml, path),
                         XMLChopRightAfter(mode, xml, path),
                         XMLLocateBefore(mode, xml, path)};
      for (Data* d : answers) DataFree(d);
    });
  }
  // The arguments are shared by both passes and so are freed only after the loop, whether or not a
  // pass was cut short.
  for (Data* d : {path, xml, attr, piece, count}) DataFree(d);
  return 0;
}

// BMP bytes through the reader of the font builder: a raster or null, never a read outside.
#include "fuzz/fuzz_support.h"
#include "images/bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInstallation();
  ImgStorePtr raster = load_bmp_bytes(FuzzText(data, size));
  (void)raster;
  return 0;
}

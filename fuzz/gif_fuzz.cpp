// GIF file bytes read into a value, every image decoded and remapped, the value written back
// as a file and through the session record, and read again.
#include "core/data.h"
#include "core/int_string.h"
#include "fuzz/fuzz_support.h"
#include "images/gif_file.h"
#include "images/gif_translate.h"
#include "images/gif_value.h"
#include "images/lzw_codec.h"
#include "language/run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInstallation();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Run& run = CurrentRun();
  Data* gif = nullptr;
  if (ReadGIFFromBuffer(run.settings, run.errors, bytes, &gif) != GifRead::kRead) return 0;
  for (GIFExtensionPtr& slot : Gif(gif).extensions)
    if (auto* image = slot ? std::get_if<GIFIMDESC>(slot.get()) : nullptr) GifRaster(image);
  TranslateGIF(gif);
  std::string file, record;
  WriteGIFToBuffer(gif, file);
  DataWriteToFileGIF(gif, record);
  Data* again = nullptr;
  ReadGIFFromBuffer(run.settings, run.errors, file, &again);
  ByteReader in{record};
  Data* restored = DataReadFromFileGIF(in);
  for (Data* d : {gif, again, restored}) DataFree(d);
  return 0;
}

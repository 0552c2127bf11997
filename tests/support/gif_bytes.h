// A GIF file's bytes read as the image built-ins read them, for the tests that look at the value.
#pragma once

#include <string>
#include <string_view>

#include "images/gif_file.h"
#include "language/run.h"

// The value, null for a refused or broken file; *fatal holds a broken file's message, else "".
inline Data* ReadGifBytes(std::string_view bytes, std::string* fatal) {
  Run& run = CurrentRun();
  Data* gif = nullptr;
  GifRead status = ReadGIFFromBuffer(run.settings, run.errors, bytes, &gif);
  *fatal = status == GifRead::kBroken ? run.errors.errmsg : "";
  return gif;
}

// Loads and saves a GIF file as GIFLOAD and GIFSAVE do (read, remap onto the fixed palette,
// encode the remapped images, write), a number of times; prints the median processor seconds
// of each.
//   gif_bench file.gif out.gif runs
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/memory.h"
#include "engine/session_services.h"
#include "images/gif_file.h"
#include "images/gif_translate.h"
#include "language/run.h"
#include "platform/files.h"

namespace {

double Seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

int Fail(const char* what, const char* file) {
  std::fprintf(stderr, "gif_bench: %s %s\n", what, file);
  return 1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gif_bench in.gif out.gif runs\n");
    return 2;
  }
  int runs = std::max(1, std::atoi(argv[3]));
  // The engine's allocator, so that each run frees its picture and the next reuses that memory,
  // as Pillow's loop does.
  TuneAllocatorForOneRequest();
  // What fails deep in the image code reaches the run through CurrentRun(), as in the engine.
  EngineRun<> program;
  Run& run = program.run;
  SetCurrentRun(run);
  std::vector<double> loads, saves;
  for (int r = 0; r < runs; ++r) {
    double t0 = Seconds();
    std::string bytes;
    if (!ReadWholeFile(argv[1], bytes)) return Fail("cannot open", argv[1]);
    Data* gif = nullptr;
    if (ReadGIFFromBuffer(run.settings, run.errors, bytes, &gif) != GifRead::kRead)
      return Fail("cannot read the GIF file", argv[1]);
    TranslateGIF(gif);
    double t1 = Seconds();
    std::string saved;
    WriteGIFToBuffer(gif, saved);
    std::FILE* out = std::fopen(argv[2], "wb");
    bool written = out && std::fwrite(saved.data(), 1, saved.size(), out) == saved.size();
    if (out && std::fclose(out) != 0) written = false;
    if (!written) return Fail("cannot write", argv[2]);
    double t2 = Seconds();
    DataFree(gif);
    loads.push_back(t1 - t0);
    saves.push_back(t2 - t1);
  }
  std::printf("%.6f %.6f\n", Median(loads), Median(saves));
  return 0;
}

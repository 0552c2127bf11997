/*
 * Compresses or expands one local file into another and records the outcome in TAGRESULTS. Both
 * entry points pass through Answer to Run, which returns null on success or the message to report.
 * Run resolves the two names, holds the whole input in memory and streams the codec's output into
 * a ReplacingFile, committed only once the codec has succeeded. ExpansionBound serves both
 * directions, so compression refuses what expansion under the same settings would reject.
 */
#include "files/zqr_files.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/data.h"
#include "core/memory.h"
#include "files/network_path.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "files/tag_results.h"
#include "files/zqr_codec.h"
#include "platform/files.h"
#include "platform/replacing_file.h"
#include "settings/config.h"

namespace {

enum class Direction { kCompress, kExpand };

// The local script name of a one-cell file argument, or the message that refuses it.
bool LocalName(const Settings& settings, Files& files, const Data* arg, std::string* name, const char** message) {
  if (arg->rows != 1 || arg->cols != 1) {
    *message = "Bad File Parameter";
    return false;
  }
  if (arg->first().empty()) {
    *message = "Missing File Parameter";
    return false;
  }
  std::string host, path;
  const int where = is_networkpath(settings, files, arg->first(), &host, &path, name);
  if (where < 0) {
    *message = RefusalMessage(where);
    return false;
  }
  // Negative codes were refused above and 1 means a network path; with any other code, the name
  // filled in by is_networkpath stands.
  if (where == 1) {
    *message = "Compress is not supported for network files";
    return false;
  }
  return true;
}

const char* Run(const Settings& settings, Files& files, Direction direction, const Data* infile, const Data* outfile) {
  std::string inname, outname;
  const char* message = nullptr;
  if (!LocalName(settings, files, infile, &inname, &message) ||
      !LocalName(settings, files, outfile, &outname, &message))
    return message;
  std::string inpath = constructfilename(settings, files, inname, kKudRead);
  std::string outpath = constructfilename(settings, files, outname, kKudWrite);
  // Resolved paths are compared, so two spellings that resolve alike are caught. An empty path
  // means resolution failed and is left to the open errors below.
  if (!inpath.empty() && inpath == outpath) return "Input File And Output File Cannot Be The Same";
  std::string in;
  if (inpath.empty() || !ReadWholeFile(inpath, in)) return "Error Opening Input File";
  if (outpath.empty()) return "Error Opening Output File";
  ReplacingFile out(outpath);
  if (!out.is_open()) return "Error Opening Output File";
  // Counts the packed bytes as they pass, since the bound check after encoding needs the final
  // size.
  std::size_t written = 0;
  auto sink = [&out, &written](std::string_view bytes) {
    written += bytes.size();
    return out.Write(bytes);
  };
  int result;
  if (direction == Direction::kCompress) {
    result = ZQREncode(in, sink);
    // What FILEUNCRAM would refuse to expand again is not written: a long run of one byte packs
    // far tighter than the expansion bound allows.
    if (result == 0 && in.size() > ExpansionBound(settings, written)) return "Compressed File Would Expand Too Large";
  } else {
    // A tiny file may stand for gigabytes: the expansion is measured before a byte is written.
    const std::size_t limit = ExpansionBound(settings, in.size());
    // A damaged stream measures only up to its fault, so it can pass here and then fail in
    // ZQRDecode.
    if (ZQRExpandedSize(in, limit) > limit) return "Expanded File Too Large";
    result = ZQRDecode(in, sink, limit);
  }
  // A result of 1, data ending before the first code, is an error here too. Commit is not
  // attempted after a codec failure.
  if (result != 0 || !out.Commit()) return "Error Compressing File";
  return nullptr;
}

Data* Answer(const FileContext& cx, Direction direction, const Data* infile, const Data* outfile) {
  if (const char* message = Run(cx.settings, cx.files, direction, infile, outfile)) {
    SetTagResults(cx.vars, "FALSE", message);
    return DataCreateError();
  }
  SetTagResults(cx.vars, "TRUE", "OK");
  return DataCreateText();
}

}  // namespace

std::size_t ExpansionBound(const Settings& settings, std::size_t packed) {
  const auto ratio = static_cast<std::size_t>(settings.config.uncramratio);
  // Dividing first keeps the multiplication from wrapping. With a ratio of 100, 50 packed bytes
  // give 5000 plus the allowance; a size too large for the product saturates at SIZE_MAX, leaving
  // uncramlimit to decide.
  const std::size_t ratio_bound =
      packed > (SIZE_MAX - kInputCostAllowance) / ratio ? SIZE_MAX : ratio * packed + kInputCostAllowance;
  return std::min(static_cast<std::size_t>(settings.config.uncramlimit), ratio_bound);
}

Data* do_compress(const FileContext& cx, Data* infile, Data* outfile) {
  return Answer(cx, Direction::kCompress, infile, outfile);
}

Data* do_decompress(const FileContext& cx, Data* infile, Data* outfile) {
  return Answer(cx, Direction::kExpand, infile, outfile);
}

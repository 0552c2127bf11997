// Form input: the first line is the link's form variable list, the second the CONTENT_TYPE, the
// rest the query string or body, decoded as a query or as a multipart upload.
#include <filesystem>

#include "core/variables.h"
#include "engine/engine_state.h"
#include "engine/form_input.h"
#include "fuzz/fuzz_support.h"
#include "language/run.h"
#include "settings/config.h"

namespace {

std::string_view Line(std::string_view& rest) {
  std::size_t lf = rest.find('\n');
  std::string_view line = rest.substr(0, lf);
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& root = FuzzInstallation();
  CurrentRun().settings.config.pathhtml = root;
  std::filesystem::create_directories(root + "/upload");
  std::string_view rest = FuzzText(data, size);
  std::string_view names = Line(rest);
  std::string content_type(Line(rest));
  PushVariableTable(CurrentRun().vars);
  EngineForms& forms = CurrentRun().engine->forms;
  RunUntilExit([&] {
    CreateVnameList(forms, names);
    Run& run = CurrentRun();
    if (content_type.rfind("multipart/form-data", 0) != 0) {
      parse_query(forms, run.vars, rest);
      return;
    }
    // The body in two pieces, split where its first byte says, so that reads that split a
    // separator or a header are tried too.
    std::size_t split = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]) % (rest.size() + 1);
    BodyPieces pieces = [rest, split, at = std::size_t{0}](std::string& window) mutable {
      if (at == rest.size()) return false;
      std::size_t n = at == 0 && split > 0 ? split : rest.size() - at;
      window.append(rest.substr(at, n));
      at += n;
      return true;
    };
    parse_upload(forms, run.vars, run.settings, run.files, std::move(pieces), BoundaryParameter(content_type));
  });
  DropHeldUploads(CurrentRun().files.uploads);
  FreeAllVariableTables(CurrentRun().vars);
  return 0;
}

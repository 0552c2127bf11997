// karvis-patch: writes the CGI directory into a copy of an engine program file, as the installer
// does: karvis-patch engine-file output-file cgi-directory
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "engine/program_slots.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: karvis-patch engine-file output-file cgi-directory\n");
    return 2;
  }
  std::string program;
  if (!ReadWholeFile(argv[1], program)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::string directory = argv[3];
  std::size_t room = kCgiSlotSize - kCgiSlotMarkerSize;
  if (directory.size() + 2 > room || directory.find('#') != std::string::npos) {
    std::fprintf(stderr, "the CGI directory must be at most %zu characters without '#'\n", room - 2);
    return 1;
  }
  // The marker followed by the unpatched or an earlier patched field; it stands once in the file.
  std::string marker = std::string("!!!??") + ":";
  std::size_t at = program.find(marker);
  if (at == std::string::npos || program.find(marker, at + 1) != std::string::npos ||
      at + kCgiSlotSize >= program.size()) {
    std::fprintf(stderr, "%s has no single CGI-directory field\n", argv[1]);
    return 1;
  }
  std::string field = directory + "##";
  field.resize(room, '#');
  program.replace(at + kCgiSlotMarkerSize, room, field);
  if (!WriteFileReplacing(argv[2], program) || chmod(argv[2], 0755) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

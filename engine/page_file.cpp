#include "engine/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/errors.h"
#include "core/memory.h"
#include "core/mystring.h"
#include "files/path_resolver.h"
#include "library/encoded_page.h"
#include "settings/config.h"
#include "settings/settings.h"

std::string SitePageName(const Settings& settings, const std::string& ifile) { return ScriptPathOf(settings, ifile); }

std::string LoadPageFile(const std::string& ifile, std::string_view scriptname, std::string_view from) {
  std::string shown = FileNameInMessage(scriptname);
  int fd = ::open(ifile.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) exit_message(Fmt("Error opening input file %s\n", shown.c_str()), from);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    exit_message(Fmt("Error getting file size from %s\n", shown.c_str()), from);
  auto size = static_cast<std::size_t>(st.st_size);
  CheckAllocation(size, "page file");
  std::string text(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, text.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got < size) exit_message(Fmt("Error reading html %s\n", shown.c_str()), from);
  if (IsEncrypted(text)) {
    // A header that does not hold together cannot be decoded: refused like an unreadable page.
    std::optional<std::string> page = UnencryptInputBuffer(text);
    if (!page) exit_message(Fmt("Error reading html %s\n", shown.c_str()), from);
    text = std::move(*page);
  }
  // A page saved in a wide encoding (UTF-16, either byte order) holds zero bytes, which neither
  // the tags nor the code blocks survive.
  if (text.find('\0') != std::string::npos) {
    std::string note = "the page holds zero bytes, as a page saved as UTF-16 does: save it as UTF-8";
    if (!from.empty()) note += "; " + std::string(from);
    exit_message(Fmt("Error reading html %s\n", shown.c_str()), note);
  }
  return text;
}

#include "net/mail_config.h"

#include <cmath>
#include <ctime>
#include <fstream>
#include <string_view>

#include "core/mystring.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "library/clock_context.h"
#include "library/clock_offset.h"

namespace {

constexpr std::size_t kLineBuffer = 255;  // a line and its end that fill this end the reading

std::string Trimmed(std::string_view text) {
  std::size_t a = 0, b = text.size();
  while (a < b && IsAsciiSpace(text[a])) ++a;
  while (b > a && IsAsciiSpace(text[b - 1])) --b;
  return std::string(text.substr(a, b - a));
}

// One comma-separated field from `at`, plain or in double quotes (a quoted field ends at a quote
// followed, after blanks, by a comma or the line end); `at` moves behind its comma.
std::string Field(std::string_view line, std::size_t* at) {
  std::size_t i = *at;
  while (i < line.size() && IsAsciiSpace(line[i])) ++i;
  if (i < line.size() && line[i] == '"') {
    for (std::size_t q = line.find('"', i + 1); q != std::string_view::npos; q = line.find('"', q + 1)) {
      std::size_t k = q + 1;
      while (k < line.size() && IsAsciiSpace(line[k])) ++k;
      if (k == line.size() || line[k] == ',') {
        *at = k < line.size() ? k + 1 : k;
        return std::string(line.substr(i + 1, q - i - 1));
      }
    }
  }
  std::size_t comma = line.find(',', i);
  std::size_t end = comma == std::string_view::npos ? line.size() : comma;
  *at = comma == std::string_view::npos ? line.size() : comma + 1;
  return Trimmed(line.substr(i, end - i));
}

bool IsY(const std::string& v) { return v == "Y" || v == "y"; }

}  // namespace

int read_sendmail_conf(const Settings& settings, Files& files, MailConfig* config) {
  *config = MailConfig();
  std::string path;
  {
    SkipSandbox skip(files);  // the engine's own configuration
    path = constructfilename(settings, files, "/system/conf/netmail.conf", kKudRead);
  }
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) return -1;
  std::string raw;
  while (std::getline(in, raw)) {
    if (raw.size() + 1 >= kLineBuffer) return 1;
    std::string_view line = raw;
    line = line.substr(0, line.find_first_of("\r\n"));
    std::size_t at = 0;
    std::string key = GetUpperString(Field(line, &at));
    if (at >= line.size() && line.find(',') == std::string_view::npos) continue;
    std::string value = Field(line, &at);
    if (key == "MAILSERVEROUT") config->toserver = value;
    else if (key == "MAILSERVERIN") config->inserver = value;
    else if (key == "MAILSERVERFROM") config->locname = value;
    else if (key == "FROMNAME") config->fromname = value;
    else if (key == "ADDHEADER") config->addheader = value;
    else if (key == "HEADERLINE") config->headerlines.push_back(value);
    else if (key == "ADDTOLINE") config->dotoheader = IsY(value);
    else if (key == "ADDFROMLINE") config->dofromheader = IsY(value);
    else if (key == "ADDDATELINE") config->dodateheader = IsY(value);
    else if (key == "BUSYWAIT") config->dobusywait = !(value == "N" || value == "n");
  }
  return 0;
}

std::string setdatepointer(const ClockContext& cx) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t shown = static_cast<std::time_t>(mytime(cx));
  // The configured offset the clock added, to the minute (the two readings may straddle a second).
  long offset_minutes = std::lround(static_cast<double>(shown - cx.settings.server_clock()) / 60.0);
  std::time_t server = shown - offset_minutes * 60;
  std::tm real{};
  localtime_r(&server, &real);
  std::tm t{};
  localtime_r(&shown, &t);
  // The zone of the text: the server's own offset at this moment (daylight saving included) and
  // the configured offset.
  long minutes = real.tm_gmtoff / 60 + offset_minutes;
  char sign = minutes < 0 ? '-' : '+';
  if (minutes < 0) minutes = -minutes;
  return Fmt("%s, %02d %s %04d %02d:%02d:00 %c%02ld%02ld", kDays[t.tm_wday], t.tm_mday, kMonths[t.tm_mon],
             t.tm_year + 1900, t.tm_hour, t.tm_min, sign, minutes / 60, minutes % 60);
}

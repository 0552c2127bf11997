#include "settings/config.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "core/errors.h"
#include "core/mystring.h"
#include "platform/files.h"
#include "platform/link_resolve.h"

void (*put_config_system_variable)(std::string_view name, std::string_view value) = nullptr;

namespace {

std::string CurrentDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (!getcwd(buffer.data(), buffer.size())) return std::string();
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// The leading decimal number of a value: an optional sign and digits, 0 when there is none.
// Kept within int range.
int LeadingNumber(std::string_view value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  long long number = 0;
  for (; i < value.size() && IsAsciiDigit(static_cast<unsigned char>(value[i])); ++i) {
    number = number * 10 + (value[i] - '0');
    if (number > INT_MAX) number = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) number = -number;
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

bool BeginsWithN(std::string_view value) { return !value.empty() && (value[0] == 'N' || value[0] == 'n'); }

void PutSystemVariable(std::string_view name, std::string_view value) {
  if (put_config_system_variable) put_config_system_variable(name, value);
}

// A CgiWrap limit: an empty value or a number of 0 keeps what it was.
void SetLimit(int& limit, std::string_view value) {
  if (value.empty()) return;
  int number = LeadingNumber(value);
  if (number != 0) limit = number;
}

// A bound (bytes, pixels, a ratio): a value that is no positive number keeps the default; it is
// never switched off.
void SetBound(int& limit, std::string_view value, int default_limit) {
  int number = LeadingNumber(value);
  limit = number > 0 ? number : default_limit;
}

void ApplyKey(EngineConfig& c, std::string& pathsys, std::string_view key, std::string_view value) {
  if (key == "PublicURLPrefix") {
    c.virpathpublic = value == "/" ? std::string() : std::string(value);
  } else if (key == "MemberName") {
    c.MemberName = value;
  } else if (key == "ENCHost") {
    c.enchost = value;
  } else if (key == "KARVISExtension") {
    c.overlaysextension = value;
  } else if (key == "DocumentPath") {
    c.physicalpathpublic = value;
  } else if (key == "KARVISPrivate") {
    c.pathhtml = value;
  } else if (key == "KARVISCache") {
    pathsys = value;
  } else if (key == "MailProgram") {
    c.mailprogram = value;
  } else if (key == "DomainName") {
    c.domainname = value;
  } else if (key == "UseRelativePath") {
    c.UseRelativePath = value;
  } else if (key == "ScriptPrefix") {
    c.scriptprefix = value;
  } else if (key == "ServiceType") {
    if (!value.empty()) c.servicetype = value;
  } else if (key == "DBLockType") {
    PutSystemVariable("KARVIS.DBLOCKTYPE", value);
  } else if (key == "IPSecurity") {
    PutSystemVariable("KARVIS.IPSECURITY", value);
  } else if (key == "CookieSecurity") {
    PutSystemVariable("KARVIS.COOKIESECURITY", value);
  } else if (key == "AddWWW") {
    c.wwwstring = BeginsWithN(value) ? "" : "www.";
  } else if (key == "SystemDirectory") {
    c.systemdirectory = value;
  } else if (key == "PortNum") {
    if (!value.empty()) c.portnum = ":" + std::string(value);
  } else if (key == "Timeout") {
    c.timedif = LeadingNumber(value);
  } else if (key == "CgiWrapCpuLim") {
    SetLimit(c.CgiWrapCpuLim, value);
  } else if (key == "CgiWrapVmemLim") {
    SetLimit(c.CgiWrapVmemLim, value);
  } else if (key == "CgiWrapDataLim") {
    SetLimit(c.CgiWrapDataLim, value);
  } else if (key == "CgiWrapStackLim") {
    SetLimit(c.CgiWrapStackLim, value);
  } else if (key == "BackLimit") {
    if (value.empty() || value[0] == 'U' || value[0] == 'u') {
      c.cachedepth = 9999;
    } else {
      c.cachedepth = std::min(std::max(LeadingNumber(value), 5), 9999);
    }
  } else if (key == "RunLimit") {
    // A value that is no positive number keeps the default; the bound is never switched off.
    int seconds = LeadingNumber(value);
    c.runlimit = seconds > 0 ? std::min(seconds, kMaxRunLimit) : kDefaultRunLimit;
  } else if (key == "RequestBodyLimit") {
    SetBound(c.requestbodylimit, value, kDefaultRequestBodyLimit);
  } else if (key == "SessionValueLimit") {
    SetBound(c.sessionvaluelimit, value, kDefaultSessionValueLimit);
  } else if (key == "RunMemoryLimit") {
    SetBound(c.runmemorylimit, value, kDefaultRunMemoryLimit);
  } else if (key == "UncramLimit") {
    SetBound(c.uncramlimit, value, kDefaultUncramLimit);
  } else if (key == "UncramRatio") {
    SetBound(c.uncramratio, value, kDefaultUncramRatio);
  } else if (key == "GifPixelLimit") {
    SetBound(c.gifpixellimit, value, kDefaultGifPixelLimit);
  } else if (key == "CacheDirectories") {
    c.cachedirectories = value.empty() ? 1 : std::min(std::max(LeadingNumber(value), 1), 100);
  }
}

void SetCommandLineDefaults(EngineConfig& c, std::string& pathsys) {
  std::string here = CurrentDirectory();
  c.virpathpublic = "/";
  c.physicalpathpublic = here;
  c.pathhtml = here;
  pathsys = here;
  c.mailprogram = "/usr/sbin/sendmail";
  c.domainname.clear();
  c.UseRelativePath = "Y";
  c.scriptprefix.clear();
  c.servicetype = "http";
  c.wwwstring = "www.";
  c.systemdirectory = here;
  c.portnum.clear();
  c.timedif = 100;
  c.CgiWrapCpuLim = 10000;
  c.CgiWrapVmemLim = 20000000;
  c.CgiWrapDataLim = 20000000;
  c.CgiWrapStackLim = 2000000;
  c.cachedepth = 9999;
  c.cachedirectories = 1;
  c.runlimit = kDefaultRunLimit;
  c.requestbodylimit = kDefaultRequestBodyLimit;
  c.sessionvaluelimit = kDefaultSessionValueLimit;
  c.runmemorylimit = kDefaultRunMemoryLimit;
  c.uncramlimit = kDefaultUncramLimit;
  c.uncramratio = kDefaultUncramRatio;
  c.gifpixellimit = kDefaultGifPixelLimit;
}

void SetFileDefaults(EngineConfig& c, std::string& pathsys) {
  c.virpathpublic.clear();
  c.MemberName = "local";
  c.enchost.clear();
  c.overlaysextension.clear();
  c.physicalpathpublic.clear();
  c.pathhtml.clear();
  pathsys.clear();
  c.sessioncache.clear();
  c.mailprogram.clear();
  c.domainname.clear();
  c.UseRelativePath = "Y";
  c.scriptprefix.clear();
  c.servicetype = "http";
  c.wwwstring = "www.";
  c.systemdirectory.clear();
  c.portnum.clear();
  c.timedif = -1;
  c.CgiWrapCpuLim = 10000;
  c.CgiWrapVmemLim = 20000000;
  c.CgiWrapDataLim = 20000000;
  c.CgiWrapStackLim = 2000000;
  c.cachedepth = -1;
  c.cachedirectories = 1;
  c.runlimit = kDefaultRunLimit;
  c.requestbodylimit = kDefaultRequestBodyLimit;
  c.sessionvaluelimit = kDefaultSessionValueLimit;
  c.runmemorylimit = kDefaultRunMemoryLimit;
  c.uncramlimit = kDefaultUncramLimit;
  c.uncramratio = kDefaultUncramRatio;
  c.gifpixellimit = kDefaultGifPixelLimit;
}

const char* MissingRequiredKey(const EngineConfig& c, const std::string& pathsys) {
  if (c.physicalpathpublic.empty()) return "DocumentPath";
  if (c.pathhtml.empty()) return "KARVISPrivate";
  if (pathsys.empty()) return "KARVISCache";
  if (c.domainname.empty()) return "DomainName";
  if (c.timedif == -1) return "Timeout";
  if (c.cachedepth == -1) return "CacheDepth";
  return nullptr;
}

}  // namespace

bool UseRootRelativePaths(const EngineConfig& config) { return BeginsWithN(config.UseRelativePath); }

void fix_slashes(std::string& str) {
  for (std::size_t at = str.find('\\'); at != std::string::npos; at = str.find('\\', at + 1)) str[at] = '/';
}

std::optional<std::string> ConfigFilePath(const EngineConfig& config, const Errors& errors) {
  if (!errors.doing_command_line) return config.pathcgi + "/karvis.conf";
  if (config.comconffile.empty()) return std::nullopt;
  return config.comconffile;
}

bool TextLines::Next(std::string& line) {
  line.clear();
  if (pos_ >= text_.size()) return false;
  // Taken a run at a time up to the next line end or carriage return; a CR before LF is dropped.
  while (pos_ < text_.size() && line.size() < limit_) {
    std::string_view rest = text_.substr(pos_, limit_ - line.size());
    std::size_t lf = rest.find('\n');
    std::size_t cr = rest.substr(0, lf).find('\r');
    if (cr != std::string_view::npos) {
      line.append(rest.substr(0, cr));
      pos_ += cr + 1;
      if (pos_ < text_.size() && text_[pos_] == '\n') continue;
      line += '\r';
      continue;
    }
    std::size_t taken = lf == std::string_view::npos ? rest.size() : lf + 1;
    line.append(rest.substr(0, taken));
    pos_ += taken;
    if (lf != std::string_view::npos) break;
  }
  return true;
}

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

ConfigLine SplitConfigLine(std::string_view line) {
  ConfigLine result;
  std::size_t i = 0;
  auto space = [&](std::size_t at) { return IsAsciiSpace(static_cast<unsigned char>(line[at])); };
  while (i < line.size() && space(i)) ++i;
  if (i == line.size() || line[i] == '#') return result;
  std::size_t key_start = i;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n' && line[i] != '\r') ++i;
  result.key = line.substr(key_start, i - key_start);
  while (i < line.size() && space(i)) ++i;
  std::size_t value_start = i;
  while (i < line.size() && !space(i)) ++i;
  result.value = line.substr(value_start, i - value_start);
  result.is_entry = true;
  return result;
}

void read_perm_file(EngineConfig& c, std::string& pathsys, const Errors& errors) {
  std::optional<std::string> path = ConfigFilePath(c, errors);
  if (!path) {
    SetCommandLineDefaults(c, pathsys);
    return;
  }
  std::string text;
  if (!ReadWholeFile(*path, text)) {
    exit_message(Fmt("No configuration file %s\n", FileNameInMessage(*path).c_str()));
  }
  SetFileDefaults(c, pathsys);
  TextLines lines(text, kConfigLineLimit);
  for (std::string line; lines.Next(line);) {
    ConfigLine entry = SplitConfigLine(line);
    if (entry.is_entry) ApplyKey(c, pathsys, entry.key, entry.value);
  }
  if (const char* missing = MissingRequiredKey(c, pathsys)) {
    exit_message(Fmt("Missing variable in perm file (%s)", missing));
  }
  fix_slashes(c.virpathpublic);
  fix_slashes(c.physicalpathpublic);
  fix_slashes(c.pathhtml);
  fix_slashes(pathsys);
  fix_slashes(c.mailprogram);
  fix_slashes(c.systemdirectory);
  if (!errors.doing_command_line) c.sessioncache = ResolveLinks(pathsys).value_or(pathsys);
}

#include "engine/image_map.h"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/mystring.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "settings/config.h"
#include "settings/current_directory.h"
#include "settings/settings.h"

namespace {

// Map lines are read in pieces of this many characters; a longer line goes on as the next.
constexpr std::size_t kMapLinePiece = 255;
// No rectangle farther than this (squared) from the click is taken as the nearest.
constexpr long long kFarthest = 10000000;
// Coordinates are kept within this bound so that squared distances cannot overflow.
constexpr long kCoordinateBound = 1000000000;

// A decimal integer as atol reads it, kept within the bound.
long MapNumber(std::string_view text) {
  std::size_t k = 0;
  while (k < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[k]))) ++k;
  bool negative = k < text.size() && text[k] == '-';
  if (k < text.size() && (text[k] == '-' || text[k] == '+')) ++k;
  long value = 0;
  for (; k < text.size() && IsAsciiDigit(static_cast<unsigned char>(text[k])); ++k)
    value = std::min(kCoordinateBound, value * 10 + (text[k] - '0'));
  return negative ? -value : value;
}

bool FieldEnd(char c) { return IsAsciiSpace(static_cast<unsigned char>(c)) || c == ','; }
bool Between(char c) { return IsAsciiSpace(static_cast<unsigned char>(c)) || c == '(' || c == ')'; }

// The fields of one map line: the first from its start, each further one after the field
// before it, past white space and parentheses.
std::vector<std::string_view> MapFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t k = 0;
  while (k < line.size()) {
    std::size_t start = k;
    while (k < line.size() && !FieldEnd(line[k])) ++k;
    fields.push_back(line.substr(start, k - start));
    if (k < line.size()) ++k;
    while (k < line.size() && Between(line[k])) ++k;
  }
  if (fields.empty()) fields.emplace_back();
  return fields;
}

// Past this size a difference is far anyway; capped, two squares still fit.
long long Square(long long v) {
  v = std::min<long long>(v < 0 ? -v : v, 2 * kCoordinateBound);
  return v * v;
}

}  // namespace

long long checkrect(const MapArea& area, long x, long y) {
  if (x >= area.x1 && x <= area.x2 && y >= area.y1 && y <= area.y2) return 0;
  long long cx = (static_cast<long long>(area.x1) + area.x2) / 2;
  long long cy = (static_cast<long long>(area.y1) + area.y2) / 2;
  return Square(x - cx) + Square(y - cy);
}

int checkcirc(const MapArea& area, long x, long y) {
  return Square(static_cast<long long>(x) - area.x1) + Square(static_cast<long long>(y) - area.y1) < Square(area.x2)
             ? 1
             : 0;
}

std::string ismap(const Settings& settings, long x, long y, const std::string& ifile, std::string_view scriptname) {
  std::ifstream in;
  if (!ifile.empty()) in.open(ifile, std::ios::binary);
  if (!in) exit_message(Fmt("Error opening ismap file %s\n", FileNameInMessage(scriptname).c_str()));
  long long best = kFarthest;
  std::string answer;
  bool parentheses = false;
  bool hit = false;
  std::string whole;
  while (!hit && std::getline(in, whole)) {
    for (std::size_t from = 0; !hit && (from == 0 || from < whole.size()); from += kMapLinePiece) {
      std::string_view line = std::string_view(whole).substr(from, kMapLinePiece);
      if (line.find_first_of("()") != std::string_view::npos) parentheses = true;
      std::vector<std::string_view> fields = MapFields(line);
      bool rectangle = EqualsIgnoreCase(fields[0], "rect") || EqualsIgnoreCase(fields[0], "rectangle");
      if (!rectangle && !EqualsIgnoreCase(fields[0], "circle"))
        exit_message("Only rectangles and circles are allowed in ismap");
      const std::size_t numbers = rectangle ? 4 : 3;
      // A line without all its fields names no area.
      if (fields.size() < numbers + 2) continue;
      const std::size_t first_number = parentheses ? 1 : 2;
      std::string_view target = parentheses ? fields[1 + numbers] : fields[1];
      long n[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < numbers; ++k) n[k] = MapNumber(fields[first_number + k]);
      MapArea area{n[0], n[1], n[2], n[3]};
      if (rectangle) {
        long long distance = checkrect(area, x, y);
        if (distance == 0) {
          answer = target;
          hit = true;
        } else if (distance < best) {
          best = distance;
          answer = target;
        }
      } else if (checkcirc(area, x, y)) {
        answer = target;
        hit = true;
      }
    }
  }
  if (answer.empty()) return answer;
  AddCurrentDirectory(settings, answer);
  return answer;
}

std::string ImageMapPage(Settings& settings, Files& files, const std::string& mapname) {
  const char* query = ourGetenv("QUERY_STRING");
  if (!query) exit_message("QUERY_STRING Environment Variable Not Set");
  std::string_view q = query;
  std::size_t comma = q.rfind(',');
  std::string_view xs = comma == std::string_view::npos ? q : q.substr(0, comma);
  std::string_view ys =
      comma == std::string_view::npos ? q.substr(std::min<std::size_t>(1, q.size())) : q.substr(comma + 1);
  long x = MapNumber(xs);
  long y = MapNumber(ys);
  if (x == 0 && y == 0) exit_message("This Browser Does Not Support IMGMAPS");
  // Relative targets are relative to the map file's own directory.
  std::string mapscript = mapname.empty() || mapname[0] != '/' ? "/" + mapname : mapname;
  settings.currentdirectory = mapscript.substr(0, mapscript.rfind('/') + 1);
  std::string target = ismap(settings, x, y, constructfilename(settings, files, mapscript, kKudRead), mapscript);
  if (target.empty()) exit_message("Ismap File Error");
  // The target must name a file of the trees, as the page it becomes does.
  constructfilename(settings, files, target, kKudRead);
  return target;
}

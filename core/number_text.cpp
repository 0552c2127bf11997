#include "core/data.h"

#include <cstdio>

// Placeholder until the number rules land.
std::string NumberToText(double number) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.10g", number);
  return buf;
}
std::string PutNumberIntoString(double number) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%f", number);
  return buf;
}

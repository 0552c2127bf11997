// dbcheck: reports every broken invariant of the databases named by their path stems.
#include <cstdio>

#include "database/db_checker.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dbcheck <database path without extension>...\n");
    return 2;
  }
  int bad = 0;
  for (int i = 1; i < argc; ++i) {
    for (const auto& problem : CheckDatabase(argv[i])) {
      std::printf("%s: %s\n", argv[i], problem.c_str());
      bad = 1;
    }
  }
  if (!bad) std::printf("OK\n");
  return bad;
}

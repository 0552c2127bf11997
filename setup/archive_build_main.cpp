// norvane-archive: makes the setup program's file, the program with its archive appended.
//   norvane-archive OUTPUT PROGRAM ENTRY...
// Entries, in archive order:
//   --tree NAME=DIR        a nested archive NAME of the directory DIR (directories first)
//   --dir NAME:PATH        a directory PATH added to the nested archive NAME after its tree
//   --text NAME:PATH=TEXT  a file PATH holding TEXT added to the nested archive NAME
//   --file NAME=PATH       the file at PATH as the entry NAME
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/directories.h"
#include "platform/files.h"
#include "setup/archive.h"

using norvane::ArchiveWriter;

namespace {

bool AddTree(ArchiveWriter& archive, const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  if (!ReadDirectoryNames(dir, &names)) return false;
  std::sort(names.begin(), names.end());
  std::vector<std::string> subdirs;
  for (const std::string& n : names) {
    std::string path = dir + "/" + n;
    if (IsDirectoryNotLink(path)) {
      subdirs.push_back(n);
      continue;
    }
    std::string content;
    if (!ReadWholeFile(path, content)) return false;
    archive.AddFile(prefix + n, content);
  }
  for (const std::string& n : subdirs) {
    archive.AddDirectory(prefix + n);
    if (!AddTree(archive, dir + "/" + n, prefix + n + "/")) return false;
  }
  return true;
}

struct Nested {
  std::string dir;
  std::vector<std::string> extra_dirs;
  std::vector<std::pair<std::string, std::string>> extra_texts;
};

int Usage() {
  std::fprintf(stderr,
               "usage: norvane-archive OUTPUT PROGRAM [--tree NAME=DIR | --dir NAME:PATH | "
               "--text NAME:PATH=TEXT | --file NAME=PATH]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string output = argv[1];
  std::string program;
  if (!ReadWholeFile(argv[2], program)) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> order;  // entry name, file path ("" for a tree)
  std::map<std::string, Nested> trees;
  for (int i = 3; i + 1 < argc; i += 2) {
    std::string opt = argv[i], arg = argv[i + 1];
    std::size_t eq = arg.find('=');
    std::size_t colon = arg.find(':');
    if (opt == "--tree" && eq != std::string::npos) {
      trees[arg.substr(0, eq)].dir = arg.substr(eq + 1);
      order.emplace_back(arg.substr(0, eq), "");
    } else if (opt == "--dir" && colon != std::string::npos) {
      trees[arg.substr(0, colon)].extra_dirs.push_back(arg.substr(colon + 1));
    } else if (opt == "--text" && colon != std::string::npos && eq != std::string::npos && eq > colon) {
      trees[arg.substr(0, colon)].extra_texts.emplace_back(arg.substr(colon + 1, eq - colon - 1), arg.substr(eq + 1));
    } else if (opt == "--file" && eq != std::string::npos) {
      order.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    } else {
      return Usage();
    }
  }
  if ((argc - 3) % 2 != 0) return Usage();
  ArchiveWriter outer;
  for (const auto& [name, path] : order) {
    if (path.empty()) {
      const Nested& t = trees[name];
      ArchiveWriter nested;
      if (!AddTree(nested, t.dir, "")) {
        std::fprintf(stderr, "cannot read the tree %s\n", t.dir.c_str());
        return 1;
      }
      for (const std::string& d : t.extra_dirs) nested.AddDirectory(d);
      for (const auto& [file, text] : t.extra_texts) nested.AddFile(file, text);
      outer.AddFile(name, nested.bytes());
    } else {
      std::string content;
      if (!ReadWholeFile(path, content)) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
      }
      outer.AddFile(name, content);
    }
  }
  if (!WriteFileReplacing(output, norvane::AppendArchive(program, outer.bytes()), 0755)) {
    std::fprintf(stderr, "cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}

/*
 * ResolveLinks is run over a real tree of directories and links, and its answers are compared as
 * whole absolute names. The cases turn on order: a link is followed before a ".." after it is
 * applied, and once a step is missing the rest is folded as text. A second test changes the
 * working directory, which the whole process shares, and puts it back.
 */
#include "platform/link_resolve.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

// A tree of real directories and links: d/sub, up -> d/sub/.., abs -> <root>/d, rel -> d/sub,
// gone -> missing, loop -> loop.
struct LinkTree {
  std::string root;
  LinkTree() {
    char tmpl[] = "/tmp/karvis-links-XXXXXX";
    // The temporary directory may itself lie behind a link; without canonical the resolved names
    // would not start with root.
    root = std::filesystem::canonical(mkdtemp(tmpl)).string();
    std::filesystem::create_directories(root + "/d/sub");
    std::filesystem::create_directory_symlink("d/sub/..", root + "/up");
    std::filesystem::create_directory_symlink(root + "/d", root + "/abs");
    std::filesystem::create_directory_symlink("d/sub", root + "/rel");
    std::filesystem::create_symlink("missing", root + "/gone");
    std::filesystem::create_symlink("loop", root + "/loop");
  }
  ~LinkTree() { std::filesystem::remove_all(root); }
};

// /rel/../sub goes to d/sub, up to d, then down to d/sub. Folding the text first would give /sub
// under the root.
TEST(LinkResolve, FollowsLinksOfTheExistingPartAndFoldsTheRest) {
  LinkTree tree;
  const std::string& r = tree.root;
  struct Case {
    std::string name, want;
  } cases[] = {
      {r + "/d/sub", r + "/d/sub"},
      {r + "//d/./sub/", r + "/d/sub"},
      {r + "/d/sub/../sub/x/y", r + "/d/sub/x/y"},
      {r + "/abs/sub", r + "/d/sub"},
      {r + "/rel/../sub", r + "/d/sub"},
      {r + "/up/sub", r + "/d/sub"},
      {r + "/gone/x", r + "/missing/x"},
      {r + "/no/../abs/x", r + "/abs/x"},  // past a missing step no link is followed
      {r + "/../../..", "/"},
      {"/", "/"},
  };
  // "none" stands for a refusal, and no row wants it.
  for (const Case& c : cases) EXPECT_EQ(ResolveLinks(c.name).value_or("none"), c.want) << c.name;
  EXPECT_EQ(ResolveLinks(r + "/loop/x"), std::nullopt);
}

TEST(LinkResolve, TakesARelativeNameFromTheWorkingDirectory) {
  LinkTree tree;
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(tree.root + "/d");
  // From d: sub, back to d, up to the root, then rel leads to d/sub, where f need not exist.
  EXPECT_EQ(ResolveLinks("sub/../../rel/f").value_or("none"), tree.root + "/d/sub/f");
  EXPECT_EQ(ResolveLinks("").value_or("none"), tree.root + "/d");
  std::filesystem::current_path(before);
}

}  // namespace

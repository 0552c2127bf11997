/*
 * Takes a page through scrambling and back and checks each answer together with the bytes left on
 * disk. SetUp stores a 2,503-byte page in the private tree and sets the host name; the tests then
 * call the sys_ functions with the page's path and read the file back through the tree. The header
 * that sys_enc writes carries the installation's identity, taken from the settings of the current
 * run, so changing enchost between two calls plays a second installation. A refused call has to
 * leave the page byte for byte as it was.
 */
#include "files/scrambled_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/data.h"
#include "language/run.h"
#include "library/encoded_page.h"
#include "platform/files.h"
#include "settings/current_directory.h"
#include "tests/engine/session_fixture.h"
#include "tests/support/current_file_context.h"

namespace {

// Copies the first cell out before the table is freed, so a result can be passed in directly and
// must not be used afterwards.
std::string Answer(Data* value) {
  std::string text = value->first();
  DataFree(value);
  return text;
}

class ScrambledFiles : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    CurrentRun().settings.config.enchost = "shop.example.com";
    CurrentRun().settings.config.UseRelativePath = "Y";
    CurrentRun().settings.currentdirectory = "/";
    // 2,503 bytes: two whole blocks and a last one whose length is no multiple of 4.
    for (int i = 0; i < 2503; ++i) page.push_back(static_cast<char>((i * 31 + 7) % 256));
    tree.Write("private/page.html", page);
  }
  std::string page;
};

TEST_F(ScrambledFiles, ScrambleThenUnscrambleGivesBackTheSameBytes) {
  EXPECT_EQ(Answer(sys_isscramble(CurrentFileContext(), "/page.html")), "FALSE");
  EXPECT_EQ(Answer(sys_enc(CurrentFileContext(), "/page.html", "shop1", "Hello")), "TRUE");
  std::string encoded = tree.Read("private/page.html");
  // The length 4 is given because the marker begins with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(encoded.substr(0, 4), std::string("\x00\x01\x00\x00", 4));
  // 2503 = 625 * 4 + 3, so three bytes lie past the last whole group of four, and they are stored
  // unchanged.
  EXPECT_EQ(encoded.substr(encoded.size() - 3), page.substr(page.size() - 3));
  std::size_t body = 0;
  auto header = UnencryptHeader(encoded, kEncodedMarkerSize, &body);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->productname, "SHOP1");
  EXPECT_EQ(header->message, "Hello");
  EXPECT_EQ(header->identity, "shop.example.com");
  EXPECT_EQ(Answer(sys_isscramble(CurrentFileContext(), "/page.html")), "TRUE");
  // Scrambling twice changes nothing.
  EXPECT_EQ(Answer(sys_enc(CurrentFileContext(), "/page.html", "other", "")), "TRUE");
  EXPECT_EQ(tree.Read("private/page.html"), encoded);
  EXPECT_EQ(Answer(sys_unenc(CurrentFileContext(), "/page.html")), "TRUE");
  EXPECT_EQ(tree.Read("private/page.html"), page);
  EXPECT_EQ(Answer(sys_unenc(CurrentFileContext(), "/page.html")), "TRUE");
  EXPECT_EQ(tree.Read("private/page.html"), page);
}

TEST_F(ScrambledFiles, TheIdentityIsTheDomainNameWithoutEncHost) {
  CurrentRun().settings.config.enchost.clear();
  EXPECT_EQ(InstallationIdentity(CurrentRun().settings), "example.com");
  EXPECT_EQ(Answer(sys_enc(CurrentFileContext(), "/page.html", "a-b", "")), "TRUE");
  std::size_t body = 0;
  EXPECT_EQ(UnencryptHeader(tree.Read("private/page.html"), kEncodedMarkerSize, &body)->identity, "example.com");
}

TEST_F(ScrambledFiles, AnotherInstallationsFileStaysAsItIs) {
  EXPECT_EQ(Answer(sys_enc(CurrentFileContext(), "/page.html", "shop1", "")), "TRUE");
  std::string encoded = tree.Read("private/page.html");
  CurrentRun().settings.config.enchost = "elsewhere.example.com";
  // FALSE marks a foreign identity; a missing file or a damaged header answers ERROR instead.
  EXPECT_EQ(Answer(sys_unenc(CurrentFileContext(), "/page.html")), "FALSE");
  EXPECT_EQ(tree.Read("private/page.html"), encoded);
  // Any installation runs it.
  EXPECT_EQ(UnencryptInputBuffer(encoded), page);
}

TEST_F(ScrambledFiles, MissingOrUnusableArgumentsAnswerError) {
  EXPECT_EQ(Answer(sys_enc(CurrentFileContext(), "", "p", "")), "ERROR");
  EXPECT_EQ(Answer(sys_enc(CurrentFileContext(), "/page.html", "", "")), "ERROR");
  EXPECT_EQ(Answer(sys_enc(CurrentFileContext(), "/page.html", "--", "")), "ERROR");
  EXPECT_EQ(Answer(sys_enc(CurrentFileContext(), "/missing.html", "p", "")), "ERROR");
  EXPECT_EQ(Answer(sys_unenc(CurrentFileContext(), "")), "ERROR");
  EXPECT_EQ(Answer(sys_unenc(CurrentFileContext(), "/missing.html")), "ERROR");
  EXPECT_EQ(Answer(sys_isscramble(CurrentFileContext(), "")), "FALSE");
  EXPECT_EQ(Answer(sys_isscramble(CurrentFileContext(), "/missing.html")), "FALSE");
  EXPECT_EQ(tree.Read("private/page.html"), page);
}

TEST_F(ScrambledFiles, ADamagedHeaderIsRefusedAndKeptAsItIs) {
  // The marker is whole, so the file does not pass for a plain page, which would answer TRUE; the
  // error comes from what follows the marker.
  std::string damaged = std::string("\x00\x01\x00\x00", 4) + "9999999" + std::string(1, '\0') + "rest";
  tree.Write("private/damaged.html", damaged);
  EXPECT_EQ(Answer(sys_unenc(CurrentFileContext(), "/damaged.html")), "ERROR");
  EXPECT_EQ(tree.Read("private/damaged.html"), damaged);
}

TEST_F(ScrambledFiles, AFileThatCannotBeReplacedIsKept) {
  // A directory that already holds the temporary name keeps the new text from being written.
  std::filesystem::create_directory(TemporaryNameBeside(tree.Path("private/page.html")));
  EXPECT_EQ(Answer(sys_enc(CurrentFileContext(), "/page.html", "shop1", "")), "ERROR");
  EXPECT_EQ(tree.Read("private/page.html"), page);
}

}  // namespace

/*
 * Checks the word index built from a text or HTML file. Index writes the input into the public
 * tree, runs UniqueWords on it and hands back two things: the result cells, TRUE and the page
 * title joined by a semicolon, and the word file that was written. The normal mode writes a line
 * for each word found, with weight, tag and position; the unique mode writes each word once, in
 * bucket order and without a position. A failure answers FALSE with a message.
 */
#include "files/wordlist_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "language/run.h"
#include "tests/library/table_fixture.h"
#include "tests/support/current_file_context.h"
#include "tests/support/installed_trees.h"

namespace {

class WordList : public ::testing::Test {
 protected:
  void SetUp() override { InstallTrees(tree); }

  // FILEINDEX of `input` with the tag T; the result's cells, and the word file in *words.
  std::string Index(std::string_view input, const char* mode, const char* output, std::string* words) {
    tree.Write("public/in.txt", input);
    std::string result = Show(UniqueWords(CurrentFileContext(), V("in.txt").get(), V("out.txt").get(), V("T").get(),
                                          V(mode).get(), V(output).get()));
    *words = tree.Read("public/out.txt");
    return result;
  }

  TempTree tree;
};

// Builds one expected line. The position counts characters from 0 after entities are decoded, with
// tags included: in "a&amp;b" the entity counts as one character, so B stands at 2.
std::string Line(const char* word, int weight, long where) {
  return "\"" + std::string(word) + "\",\"" + std::to_string(weight) + "\",\"T\",\"" + std::to_string(where) + "\"\n";
}

}  // namespace

TEST_F(WordList, WordsWeightsAndPositions) {
  // The title field is what the second result cell must hold; it stays empty unless a plain title
  // tag was read.
  struct Case {
    const char* what;
    std::string input;
    const char* mode;
    std::string words;
    std::string title;
  };
  // Weights follow the enclosing tag: 2 in a title, 1 in a heading or the head, 0 elsewhere. In
  // the title case "<html><TITLE>" takes 13 characters, so MY stands at 13. The mode is spelled in
  // several cases on purpose, as html, HTML and Html must act alike.
  const std::vector<Case> cases = {
      {"plain text", "Hello, world.", "text", Line("HELLO", 0, 0) + Line("WORLD", 0, 7), ""},
      {"dots separate, a lone - is a word", "U.S.A. - x", "",
       Line("U", 0, 0) + Line("S", 0, 2) + Line("A", 0, 4) + Line("-", 0, 7) + Line("X", 0, 9), ""},
      {"a long word keeps 63 letters", std::string(70, 'q') + " z", "",
       Line(std::string(63, 'Q').c_str(), 0, 0) + Line("Z", 0, 71), ""},
      {"raw high bytes are blanks", "\xE9t\xE9", "html", Line("T", 0, 1), ""},
      {"entities decode to one character", "&eacute;t&eacute;", "HTML", Line("\xE9T\xE9", 0, 0), ""},
      {"plain text decodes no entity", "&eacute;", "text", Line("EACUTE", 0, 1), ""},
      {"numeric and unknown entities", "&#065; &copy;", "Html", Line("A", 0, 0) + Line("COPY", 0, 3), ""},
      {"known blanks", "a&amp;b&nbsp;c", "html", Line("A", 0, 0) + Line("B", 0, 2) + Line("C", 0, 4), ""},
      {"an unknown name's characters are not read again", "&a&amp;b", "html",
       Line("A", 0, 1) + Line("AMP", 0, 3) + Line("B", 0, 7), ""},
      {"an entity of 0 does not end the input", "x&#000;y", "html", Line("X", 0, 0) + Line("Y", 0, 2), ""},
      {"no ';' within nine characters", "&abcdefghij;", "html", Line("ABCDEFGHIJ", 0, 1), ""},
      {"title and headings", "<html><TITLE>My Page</title><h1 class=x>Head</H1>body", "html",
       Line("MY", 2, 13) + Line("PAGE", 2, 16) + Line("HEAD", 1, 40) + Line("BODY", 0, 49), "My Page"},
      {"a title with attributes is no title", "<title lang=en>t</title>", "html", Line("T", 0, 15), ""},
      {"quotes and code blocks give no words", "a<img alt='x>y'>b<<x = '>>' + y>>c", "html",
       Line("A", 0, 0) + Line("B", 0, 16) + Line("C", 0, 33), ""},
      {"head weight", "<head>h</head>b", "html", Line("H", 1, 6) + Line("B", 0, 14), ""},
  };
  for (const Case& c : cases) {
    std::string words;
    EXPECT_EQ(Index(c.input, c.mode, "", &words), "TRUE;" + c.title) << c.what;
    EXPECT_EQ(words, c.words) << c.what;
  }
}

TEST_F(WordList, UniqueModeWritesEachWordOnceByBucket) {
  // In the first input "b" and "a" appear in the title and again in the body, so they keep weight
  // 2, while "c" occurs in the body alone and gets 0.
  std::string words;
  EXPECT_EQ(Index("<title>b a</title> a b B c", "html", "unique", &words), "TRUE;b a");
  // Buckets in order: B (1 + 34 * 10741) % 4999 = 268, C 1011, A 4524; the first weight holds.
  EXPECT_EQ(words, "\"B\",\"2\",\"T\"\n\"C\",\"0\",\"T\"\n\"A\",\"2\",\"T\"\n");
  // Words of one bucket (only the first four characters count): the one found last comes first.
  EXPECT_EQ(Index("abcde abcdf abcde", "", "UNIQUE", &words), "TRUE;");
  // The second "abcde" adds no line and does not move the word: ABCDF was the last new word, so it
  // leads.
  EXPECT_EQ(words, "\"ABCDF\",\"0\",\"T\"\n\"ABCDE\",\"0\",\"T\"\n");
}

TEST_F(WordList, Failures) {
  // The output name is filled in here, so the missing input name alone causes the message.
  EXPECT_EQ(Show(UniqueWords(CurrentFileContext(), V("").get(), V("o").get(), V("").get(), V("").get(), V("").get())),
            "FALSE;Missing Input File Name");
  EXPECT_EQ(Show(UniqueWords(CurrentFileContext(), V("i").get(), V("").get(), V("").get(), V("").get(), V("").get())),
            "FALSE;Missing Output File Name");
  EXPECT_EQ(
      Show(UniqueWords(CurrentFileContext(), V("none.txt").get(), V("o").get(), V("").get(), V("").get(), V("").get())),
      "FALSE;Error Opening File:" + tree.Path("public/none.txt"));
  // An input that cannot be opened must not leave an empty output file behind.
  EXPECT_FALSE(tree.Exists("public/o"));
}

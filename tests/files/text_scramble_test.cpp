/*
 * Checks the scrambling of text at two levels. csc22 and csc22b work in place on text of the
 * 64-character alphabet and undo each other under the same key; do_excr and do_excrde apply this
 * to the cells of a table, with compression and base64 underneath. The helpers Encrypt and
 * Unencrypt wrap the table calls and hold their results as Value. A cell that cannot be restored
 * comes back as ERROR, whereas an empty key or an oversized table turns the whole result into a
 * single ERROR.
 */
#include "files/text_scramble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "language/run.h"
#include "library/base64.h"
#include "tests/library/table_fixture.h"

namespace {

// The 64 base64 characters with - and _ as the last two. The pad '.' is not among them, so the
// tests add it where pads may occur.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

Value Encrypt(const Value& table, std::string_view key) {
  return Value(do_excr(CurrentRun().settings, RunErrors(), table.get(), V(key).get()));
}
Value Unencrypt(const Value& table, std::string_view key) {
  return Value(do_excrde(CurrentRun().settings, table.get(), V(key).get()));
}

}  // namespace

TEST(TextScramble, ScramblerUndoesItselfUnderTheSameKey) {
  const std::vector<std::string> texts = {"A",
                                          "AB",
                                          "aYWJj",
                                          "2YWI.",
                                          "v_w..",
                                          std::string(300, '_') + "..",
                                          std::string(kAlphabet) + std::string(kAlphabet)};
  // Covers a key of one high byte and one of 100 characters, longer than several of the texts.
  const std::vector<std::string> keys = {"k", "key", "another key", std::string(1, '\xff'), std::string(100, 'z')};
  for (const std::string& key : keys) {
    for (const std::string& text : texts) {
      std::string s = text;
      csc22(s, key);
      EXPECT_EQ(s.size(), text.size());
      EXPECT_EQ(s.find_first_not_of(std::string(kAlphabet) + "."), std::string::npos);
      EXPECT_EQ(s.find('.'), text.find('.'));  // pads stay where they are
      // A very short text may scramble to itself by chance, so a difference is asked for from five
      // characters on.
      if (text.size() > 4) { EXPECT_NE(s, text) << key; }
      csc22b(s, key);
      EXPECT_EQ(s, text) << key;
    }
  }
  std::string empty;
  csc22(empty, "key");
  EXPECT_EQ(empty, "");
  // The first character changes every later shift.
  std::string a = "AAAAAAAA", b = "BAAAAAAA";
  csc22(a, "key");
  csc22(b, "key");
  // The first characters are left out, as they start from different letters anyway.
  EXPECT_NE(a.substr(1), b.substr(1));
}

TEST(TextScramble, EncryptRoundTripsEveryCell) {
  std::string bytes;
  // Covers each byte value but zero.
  for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
  std::string longtext;
  for (int i = 0; i < 2000; ++i) longtext += "line " + std::to_string(i % 37) + " of a long cell\n";
  Value table = Cells({{"hello", "", "ERROR"}, {bytes, "x", longtext}});
  Value scrambled = Encrypt(table, "pass word");
  ASSERT_EQ(scrambled->cols, 3);
  ASSERT_EQ(scrambled->rows, 2);
  EXPECT_EQ(scrambled->cell(1, 0), "");
  EXPECT_EQ(scrambled->cell(2, 0), "");  // an ERROR cell becomes empty
  for (const std::string& cell : scrambled->text)
    EXPECT_EQ(cell.find_first_not_of(std::string(kAlphabet) + "."), std::string::npos) << cell;
  // Base64 makes data a third longer, so a shorter result shows that the repeating lines were
  // compressed first.
  EXPECT_LT(scrambled->cell(2, 1).size(), longtext.size());
  Value back = Unencrypt(scrambled, "pass word");
  EXPECT_EQ(Show(back.release()), Show(Cells({{"hello", "", ""}, {bytes, "x", longtext}}).release()));
}

TEST(TextScramble, FixedScrambling) {
  // The ZQR stream of "abc" in base64 behind its check character, scrambled under "key".
  std::string scrambled = Show(Encrypt(V("abc"), "key").release());
  EXPECT_EQ(scrambled, "xL7auJfLqnwTQdCx.");
  csc22b(scrambled, "key");
  // The 11 bytes are the 5-byte header and four 12-bit codes: 97, 98, 99 and the end code 256.
  // They take 16 base64 characters including one pad, and the check character in front makes 17.
  EXPECT_EQ(scrambled, Encode64(std::string_view("ZQR22\x06\x10\x62\x06\x31\x00", 11), true));
}

TEST(TextScramble, OtherKeysAndOtherTextsGiveError) {
  Value table = Cells({{"alpha", "beta", "gamma", "delta"}, {"one", "two", "three", "four"}});
  Value scrambled = Encrypt(table, "right");
  // Near misses count as wrong keys: another case, a letter less, a trailing blank.
  for (const char* key : {"wrong", "Right", "righ", "right "}) {
    Value back = Unencrypt(scrambled, key);
    for (const std::string& cell : back->text) EXPECT_EQ(cell, "ERROR") << key;
  }
  EXPECT_EQ(Show(Unencrypt(Cells({{"not scrambled", "AAAA", "ERROR", ""}}), "right").release()), "ERROR|ERROR|ERROR|");
  EXPECT_EQ(Show(Encrypt(table, "").release()), "ERROR");
  EXPECT_EQ(Show(Unencrypt(table, "").release()), "ERROR");
}

TEST(TextScramble, EncryptRefusesWhatUnencryptWouldNotRestore) {
  // A reference into the shared settings, so the old limit has to be put back at the end for later
  // tests.
  int& limit = CurrentRun().settings.config.uncramlimit;
  const int kept = limit;
  limit = 1000;
  // The bound holds for the table's cells together.
  Value fits = Cells({{std::string(600, 'a'), std::string(400, 'b')}});
  // 600 + 400 bytes meet the limit of 1000 exactly and still pass.
  EXPECT_EQ(Show(Unencrypt(Encrypt(fits, "k"), "k").release()), std::string(600, 'a') + "|" + std::string(400, 'b'));
  // Each cell is below the limit, but together they hold 1001 bytes.
  Value over = Cells({{std::string(600, 'a'), std::string(401, 'b')}});
  EXPECT_EQ(Show(Encrypt(over, "k").release()), "ERROR");
  EXPECT_NE(RunErrors().errmsg.find("ENCRYPT: the cells hold 1001 bytes, more than UNENCRYPT restores"),
            std::string::npos)
      << RunErrors().errmsg;
  limit = kept;
}

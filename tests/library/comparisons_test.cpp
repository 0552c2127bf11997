/*
 * Runs twelve comparison built-ins over pairs of texts and checks each result against TRUE or
 * FALSE. A row packs its expected results into one string of T and F letters, and a letter's
 * position alone ties it to an entry of kComparisons. Reordering that array therefore means
 * reordering the letters in each row.
 */
#include "library/comparisons.h"

#include <gtest/gtest.h>

#include "tests/library/value_notation.h"

namespace {

using Compare = Data* (*)(const Data*, const Data*);

// The twelve comparisons in a fixed order, for rows of answers.
struct Named {
  const char* name;
  Compare function;
};
const Named kComparisons[] = {
    {"ISEQ", Equal},        {"ISNOTEQ", NotEqual},  {"ISGT", GreatrTh},    {"ISGE", GThEqual},
    {"ISLT", LessTh},       {"ISLE", LThEqual},     {"ISTEXTEQ", TextEq},  {"ISTEXTNOTEQ", TextNEq},
    {"ISTEXTGT", TGreatTh}, {"ISTEXTGE", TGreatTE}, {"ISTEXTLT", TLessTh}, {"ISTEXTLE", TLessTE},
};

}  // namespace

TEST(Comparisons, AnswersForEachPair) {
  // T/F answers of EQ NOTEQ GT GE LT LE, then TEXTEQ TEXTNOTEQ TEXTGT TEXTGE TEXTLT TEXTLE.
  struct Case {
    const char* a;
    const char* b;
    const char* answers;
  };
  const Case cases[] = {
      {"1.0", "1", "TFFTFT FTTTFF"},
      {"abc", "ABC", "TFFTFT TFFTFT"},
      {"5", " 5 ", "TFFTFT FTTTFF"},
      {"10", "9", "FTTTFF FTFFTT"},
      {"10", "9a", "FTFFTT FTFFTT"},
      {"", "0", "FTFFTT FTFFTT"},
      {"", "", "TFFTFT TFFTFT"},
      {"20000000000000", "20000000000000", "FFFFFF TFFTFT"},
      {"20000000000000", "1", "FFFFFF FTTTFF"},
      {"-1", "-10000000000001", "FFFFFF FTFFTT"},
      {"b", "A", "FTTTFF FTTTFF"},
      {"Z", "_", "FTFFTT FTFFTT"},
      {"abc", "ab", "FTTTFF FTTTFF"},
      {"ERROR", "error", "TFFTFT TFFTFT"},
      {"{1,2}", "1", "FTFFFF FTFFFF"},
      {"1", "{1;2}", "FTFFFF FTFFFF"},
  };
  for (const Case& c : cases) {
    std::string answers = c.answers;
    // Dropping the space joins the two groups of six, so "TFFTFT FTTTFF" becomes twelve letters
    // and index 6 belongs to ISTEXTEQ. A row without a space would make erase throw
    // std::out_of_range.
    answers.erase(answers.find(' '), 1);
    for (std::size_t i = 0; i < 12; ++i)
      EXPECT_EQ(Call(kComparisons[i].function, {c.a, c.b}), answers[i] == 'T' ? "TRUE" : "FALSE")
          << kComparisons[i].name << "('" << c.a << "', '" << c.b << "')";
  }
}

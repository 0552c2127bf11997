/*
 * Runs the numeric, unit and random built-ins on arguments written as texts and compares the
 * answers as texts, with "ERROR" for a refused call. Most tests are a list of ROW entries handed
 * to ExpectAll, so a new case is one more line. Many rows sit in pairs on either side of a limit,
 * often 1e13, the largest magnitude an argument may have. The random test also draws in a loop
 * from the run's generator, which it must seed first.
 */
#include "library/math_functions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "language/run.h"
#include "library/unit_conversions.h"
#include "platform/random15.h"
#include "tests/library/case_table.h"

// An argument one past the limit, 10000000000001, is refused like an empty text, a word or a
// table, and in Mod and the two-argument functions a bad second argument counts as much as a bad
// first. Blanks around a number are accepted, so " 16 " still gives 4.
TEST(MathFunctions, ArgumentChecksComeFirstForEveryArgument) {
  ExpectAll({
      {ROW(Sqrt, {kTable}), "ERROR"},
      {ROW(Sqrt, {""}), "ERROR"},
      {ROW(Sqrt, {"abc"}), "ERROR"},
      {ROW(Sqrt, {"10000000000001"}), "ERROR"},
      {ROW(Sqrt, {" 16 "}), "4"},
      {ROW(Mod, {"7", kTable}), "ERROR"},
      {ROW(Mod, {"x", "3"}), "ERROR"},
      {ROW(Power2, {"2", "20000000000000"}), "ERROR"},
      {ROW(Log2, {"8", ""}), "ERROR"},
  });
}

// The pairs straddle 1e13: 15! is 1307674368000 but 16! is 20922789888000, and Fib 63 is
// 6557470319842 but Fib 64 is 10610209857723. Sum is refused earlier than its result requires:
// 3162277 * 3162278 = 9999998987006 fits before halving, while for 3162278 the product is past
// 1e13 although the sum would be 5000002655781.
TEST(MathFunctions, SeriesStopAtTheLimit) {
  ExpectAll({
      {ROW(Fact, {"0"}), "1"},
      {ROW(Fact, {"1"}), "1"},
      {ROW(Fact, {"15"}), "1307674368000"},
      {ROW(Fact, {"16"}), "ERROR"},
      {ROW(Fact, {"2000000000"}), "ERROR"},
      {ROW(Fact, {"-1"}), "ERROR"},
      {ROW(Fact, {"2.5"}), "ERROR"},
      {ROW(Sum, {"0"}), "0"},
      {ROW(Sum, {"4"}), "10"},
      {ROW(Sum, {"3162277"}), "4999999493503"},
      {ROW(Sum, {"3162278"}), "ERROR"},
      {ROW(Fib, {"0"}), "0"},
      {ROW(Fib, {"1"}), "1"},
      {ROW(Fib, {"2"}), "1"},
      {ROW(Fib, {"10"}), "55"},
      {ROW(Fib, {"63"}), "6557470319842"},
      {ROW(Fib, {"64"}), "ERROR"},
      {ROW(Fib, {"3000000000"}), "ERROR"},
  });
}

// Small inputs can break the limit too: the inverse of 1e-14 is 1e14. CubeRoot takes a negative
// number, but Power2 refuses -8 to the power 0.5, which has no real result, and zero to the power
// zero or below.
TEST(MathFunctions, PowersRootsAndLimitedSteps) {
  ExpectAll({
      {ROW(Inverse, {"4"}), "0.25"},
      {ROW(Inverse, {"0"}), "ERROR"},
      {ROW(Inverse, {"0.00000000000001"}), "ERROR"},
      {ROW(Square, {"-3"}), "9"},
      {ROW(Square, {"3162278"}), "ERROR"},
      {ROW(Cube, {"-3"}), "-27"},
      {ROW(Cube, {"21545"}), "ERROR"},
      {ROW(Sqrt, {"-1"}), "ERROR"},
      {ROW(Sqrt, {"2"}), "1.4142135624"},
      {ROW(CubeRoot, {"8"}), "2"},
      {ROW(CubeRoot, {"-27"}), "-3"},
      {ROW(CubeRoot, {"0"}), "0"},
      {ROW(Power2, {"-2", "3"}), "-8"},
      {ROW(Power2, {"2", "-1"}), "0.5"},
      {ROW(Power2, {"0", "0"}), "ERROR"},
      {ROW(Power2, {"0", "-1"}), "ERROR"},
      {ROW(Power2, {"0", "2"}), "0"},
      {ROW(Power2, {"-8", "0.5"}), "ERROR"},
      {ROW(Power2, {"-2", "3000000000"}), "ERROR"},
      {ROW(Power1, {"3"}), "1000"},
      {ROW(Power1, {"-2"}), "0.01"},
  });
}

// Results whose fixed-point text would not fit the number text answer "ERROR".
TEST(MathFunctions, ResultsTooLargeForTheNumberText) {
  // Power1 may pass 1e13; its bound is length. With the ten decimals seen in 2.7182818285, 10^87
  // takes 88 digits, a point and 10 decimals, 99 characters, and 10^88 one more. e^203 is about
  // 1.45e88 and fails likewise. TanH(1000) must still be 1 although SinH(1000) is refused.
  ExpectAll({
      {ROW(Exp, {"0"}), "1"},
      {ROW(Exp, {"1"}), "2.7182818285"},
      {ROW(Exp, {"-1000"}), "0"},
      {ROW(Exp, {"203"}), "ERROR"},
      {ROW(Exp, {"1000"}), "ERROR"},
      {ROW(Power1, {"88"}), "ERROR"},
      {ROW(Power1, {"87"}), "1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"},
      {ROW(Power2, {"10", "400"}), "ERROR"},
      {ROW(Power2, {"2", "10000000000000"}), "ERROR"},
      {ROW(SinH, {"1000"}), "ERROR"},
      {ROW(CosH, {"-1000"}), "ERROR"},
      {ROW(SinH, {"0"}), "0"},
      {ROW(CosH, {"0"}), "1"},
      {ROW(TanH, {"1000"}), "1"},
      {ROW(TanH, {"-1000"}), "-1"},
      {ROW(TanH, {"0"}), "0"},
  });
}

// The remainder keeps the sign of the first argument, and a zero divisor gives 0, not "ERROR".
// Angles are brought into one full turn first: -90 becomes 270 degrees, and 10000000000000 leaves
// 280, which is 280 * 3.14159265 / 180 = 4.8869219.
TEST(MathFunctions, RemainderAndAngles) {
  ExpectAll({
      {ROW(Mod, {"7", "-3"}), "1"},
      {ROW(Mod, {"-7", "3"}), "-1"},
      {ROW(Mod, {"7.5", "2"}), "1.5"},
      {ROW(Mod, {"7", "0"}), "0"},
      {ROW(Mod, {"0", "0"}), "0"},
      {ROW(Mod, {"-4", "2"}), "0"},
      {ROW(Radians, {"180"}), "3.14159265"},
      {ROW(Radians, {"-90"}), "4.712388975"},
      {ROW(Radians, {"360"}), "0"},
      {ROW(Radians, {"10000000000000"}), "4.8869219"},
      {ROW(Degrees, {"3.14159265"}), "180"},
      {ROW(Degrees, {"-1"}), "302.7042204214"},
  });
}

// A tiny negative sine rounds to nothing at ten decimals but keeps its sign, hence "-0". CoTan of
// 1e-14 would be about 1e14, so it is refused just like CoTan of 0.
TEST(MathFunctions, Trigonometry) {
  ExpectAll({
      {ROW(Sin, {"0"}), "0"},
      {ROW(Cos, {"0"}), "1"},
      {ROW(Sin, {"-0.00000000001"}), "-0"},
      {ROW(Tan, {"0.5"}), "0.5463024898"},
      {ROW(CoTan, {"0"}), "ERROR"},
      {ROW(CoSecant, {"0"}), "ERROR"},
      {ROW(Secant, {"0"}), "1"},
      {ROW(CoTan, {"0.00000000000001"}), "ERROR"},
      {ROW(ACos, {"1.5"}), "ERROR"},
      {ROW(ACos, {"1"}), "0"},
      {ROW(ASin, {"-1.0001"}), "ERROR"},
      {ROW(ASin, {"1"}), "1.5707963268"},
      {ROW(ATan, {"1"}), "0.7853981634"},
  });
}

// Log2 takes the value first and the base second. Base 1 is refused because its logarithm is 0 and
// would be the divisor.
TEST(MathFunctions, Logarithms) {
  ExpectAll({
      {ROW(Ln, {"0"}), "ERROR"},
      {ROW(Ln, {"-1"}), "ERROR"},
      {ROW(Ln, {"1"}), "0"},
      {ROW(Log1, {"1000"}), "3"},
      {ROW(Log1, {"0"}), "ERROR"},
      {ROW(Log2, {"8", "2"}), "3"},
      {ROW(Log2, {"8", "1"}), "ERROR"},
      {ROW(Log2, {"0", "2"}), "ERROR"},
      {ROW(Log2, {"8", "-2"}), "ERROR"},
      {ROW(Log2, {"1", "10"}), "0"},
  });
}

// 5555555555530 * 1.8 + 32 = 9999999999986 passes, while 5555555555540 has a product that fits,
// 9999999999972, and fails only when 32 is added. The odd 2.5399999187 is 100 / 39.37008, so
// InToCm divides by the factor CmToIn uses.
TEST(MathFunctions, UnitConversions) {
  ExpectAll({
      {ROW(CelToF, {"100"}), "212"},
      {ROW(FToCel, {"212"}), "100"},
      {ROW(KelToF, {"0"}), "-459.688"},
      {ROW(CelToKel, {"0"}), "273.16"},
      {ROW(FToKel, {"32"}), "273.16"},
      {ROW(KelToCel, {"273.16"}), "0"},
      {ROW(MileToFt, {"1"}), "5280"},
      {ROW(FtToMile, {"2640"}), "0.5"},
      {ROW(InToCm, {"1"}), "2.5399999187"},
      {ROW(CmToIn, {"100"}), "39.37008"},
      {ROW(MileToKm, {"10"}), "16.09344"},
      {ROW(KgToLb, {"10"}), "22.04623"},
      {ROW(OzToG, {"1"}), "28.34952"},
      {ROW(GalToLtr, {"2"}), "7.570824"},
      {ROW(MTToTon, {"1"}), "1.102311"},
      {ROW(TonToMT, {"1.102311"}), "1"},
      {ROW(QtToLtr, {"1.056688"}), "1"},
      {ROW(MToYd, {"1"}), "1.093613"},
      {ROW(MToFt, {"1"}), "3.28084"},
      {ROW(FtToM, {"3.28084"}), "1"},
      {ROW(LtrToQt, {"1"}), "1.056688"},
      {ROW(LtrToGal, {"3.785412"}), "1"},
      {ROW(GToOz, {"28.34952"}), "1"},
      {ROW(LbToKg, {"2.204623"}), "1"},
      {ROW(KmToMile, {"1.609344"}), "1"},
      {ROW(YdToM, {"1.093613"}), "1"},
      // Every step is limited: the product, the sum and the quotient.
      {ROW(MileToFt, {"1000000000000"}), "ERROR"},
      {ROW(CelToF, {"5555555555530"}), "9999999999986"},
      {ROW(CelToF, {"5555555555540"}), "ERROR"},
      {ROW(InToCm, {"5000000000000"}), "ERROR"},
      {ROW(KelToF, {"-10000000000000"}), "ERROR"},
      {ROW(CelToF, {"abc"}), "ERROR"},
      {ROW(CelToF, {kTable}), "ERROR"},
  });
}

namespace {
// RANDOM draws from the run's generator.
Data* RunRandom1(const Data* n) { return Random1(CurrentRun().random, n); }
// Supplies the shared generator, leaving two Data arguments that a ROW or Call can pass.
Data* RunRandom2(const Data* a, const Data* b) { return Random2(CurrentRun().random, a, b); }
}  // namespace

// A range may hold at most 32766 values: 1 to 32766 is accepted, 0 to 32766 is one too many. The
// range from -2147483648 to 2147483647 has a width that does not fit an int.
TEST(MathFunctions, RandomStaysInItsRange) {
  SeedRandom15(CurrentRun().random, 12345);
  ExpectAll({
      {ROW(RunRandom1, {"1"}), "1"},
      {ROW(RunRandom1, {"0"}), "ERROR"},
      {ROW(RunRandom1, {"2.5"}), "ERROR"},
      {ROW(RunRandom1, {"32767"}), "ERROR"},
      {ROW(RunRandom1, {"-3"}), "ERROR"},
      {ROW(RunRandom2, {"5", "5"}), "5"},
      {ROW(RunRandom2, {"5", "4"}), "ERROR"},
      {ROW(RunRandom2, {"0", "32766"}), "ERROR"},
      {ROW(RunRandom2, {"1.5", "4"}), "ERROR"},
      {ROW(RunRandom2, {"-2147483648", "2147483647"}), "ERROR"},
  });
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    std::string one = Call(RunRandom1, {"6"});
    int v = std::stoi(one);
    EXPECT_TRUE(v >= 1 && v <= 6) << one;
    seen.insert(one);
    // std::stoi throws on "ERROR", so a refused draw fails the test too.
    int w = std::stoi(Call(RunRandom2, {"-10", "-1"}));
    EXPECT_TRUE(w >= -10 && w <= -1) << w;
    int big = std::stoi(Call(RunRandom1, {"32766"}));
    EXPECT_TRUE(big >= 1 && big <= 32766) << big;
  }
  // The loop already holds each draw to 1 through 6, so six distinct texts mean that no value is
  // left out.
  EXPECT_EQ(seen.size(), 6u);
}

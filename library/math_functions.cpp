/*
 * Computes the numeric built-ins, from random draws to hyperbolic functions. Control runs the same
 * way through them: the readers of library/number_args.h turn arguments into doubles or give an
 * error value that is returned at once, the function tests its own domain, and NumberResult turns
 * the double into the answer. Plain wraps that path for functions without a domain test, and
 * LimitedQuotient serves those that end in a division. State is touched just by the two random
 * functions, which advance the caller's RandomState.
 */
#include "library/math_functions.h"

#include <cfloat>
#include <cmath>

#include "core/number_model.h"
#include "library/error_values.h"
#include "library/number_args.h"
#include "library/number_result.h"
#include "platform/random15.h"

namespace {

// A draw folded into 1..n: values up to n are kept, larger ones taken modulo n, 0 becomes n.
double DrawUpTo(RandomState& random, double n) {
  int r = Random15(random);
  int limit = static_cast<int>(n);  // 1..32766, tested by the callers
  // With n = 10 a draw of 7 stays 7, 27 becomes 7, and 30 becomes 0 and then 10.
  if (r > limit) r %= limit;
  if (r == 0) r = limit;
  return r;
}

// The exponential with an overflow taken as the largest double, so that the hyperbolic
// functions keep their limits (TANH tends to 1 and -1).
double Exponential(double x) {
  double e = std::exp(x);
  // Without the cap TANH of 1000 would be infinity divided by infinity, which is NaN. With it the
  // quotient is DBL_MAX / DBL_MAX = 1.
  return std::isinf(e) ? DBL_MAX : e;
}

// A one-argument function computed in plain double arithmetic.
template <typename F>
Data* Plain(const Data* arg, F f) {
  double x;
  if (Data* error = NumberArgument(arg, &x)) return error;
  // No checked operation runs here, so the size of f's result is bounded by NumberResult alone,
  // which also turns an infinity or NaN into an error.
  return NumberResult(f(x));
}

// numerator / denominator as a limited division; a zero denominator is refused first.
Data* LimitedQuotient(double numerator, double denominator) {
  if (denominator == 0) return DataDivideByZeroError();
  double r;
  if (DivideWithErrorCheck(&r, numerator, denominator)) return DataOverflowError();
  return NumberResult(r);
}

}  // namespace

Data* Random1(RandomState& random, const Data* numberstruct) {
  double n;
  if (Data* error = NumberArgument(numberstruct, &n)) return error;
  // The whole-number test comes first, so 2.5 and 0 get the same error. Together with the upper
  // bound below it keeps the int conversion in DrawUpTo within range.
  if (!IsLongTest(n) || n < 1) return DataPosIntegerError();
  if (n >= kRandom15Max) return DataNumberTooBigError();
  return NumberResult(DrawUpTo(random, n));
}

Data* Random2(RandomState& random, const Data* numberstruct1, const Data* numberstruct2) {
  double v[2];
  if (Data* error = NumberArguments(numberstruct1, numberstruct2, &v[0], &v[1])) return error;
  if (!IsLongTest(v[0]) || !IsLongTest(v[1])) return DataIntegerError();
  // Both bounds count: 5 and 8 give a span of 4, and 5 - 1 plus a draw of 1..4 lands on 5..8.
  double span = v[1] - v[0] + 1;
  if (span >= kRandom15Max) return DataNumberTooBigError();
  // Reversed bounds arrive here as a span of 0 or less: 8 and 5 give -2. Equal bounds give 1 and
  // pass.
  if (span < 1) return DataArg1LessArg2Error();
  return NumberResult(v[0] - 1 + DrawUpTo(random, span));
}

Data* Inverse(const Data* numberstruct) {
  double x;
  if (Data* error = NumberArgument(numberstruct, &x)) return error;
  return LimitedQuotient(1, x);
}

Data* Square(const Data* numberstruct) {
  double x, r;
  if (Data* error = NumberArgument(numberstruct, &x)) return error;
  if (MultiplyWithErrorCheck(&r, x, x)) return DataOverflowError();
  return NumberResult(r);
}

Data* Cube(const Data* numberstruct) {
  double x, square, r;
  if (Data* error = NumberArgument(numberstruct, &x)) return error;
  // The square is checked before it is used, so a refused square skips the second multiplication.
  if (MultiplyWithErrorCheck(&square, x, x) || MultiplyWithErrorCheck(&r, square, x)) return DataOverflowError();
  return NumberResult(r);
}

Data* Sqrt(const Data* numberstruct) {
  double x;
  if (Data* error = NumberArgument(numberstruct, &x)) return error;
  if (x < 0) return DataPosNumberError();
  return NumberResult(std::sqrt(x));
}

Data* CubeRoot(const Data* numberstruct) {
  return Plain(numberstruct, [](double x) {
    // std::pow gives NaN for a negative base with a fractional exponent, so the root is taken of
    // the magnitude and the sign is put back: -8 becomes -(8^third), about -2.
    const double third = 0.3333333333333333;
    if (x > 0) return std::pow(x, third);
    if (x < 0) return -std::pow(-x, third);
    return 0.0;
  });
}

Data* Fact(const Data* numberstruct) {
  int n;
  if (Data* error = CountArgument(numberstruct, &n)) return error;
  // Counts 0 and 1 skip the loop and answer 1. The loop stops at the first refused product, so a
  // huge count does not run to its end.
  double r = 1;
  for (double k = 2; k <= n; ++k)
    if (MultiplyWithErrorCheck(&r, r, k)) return DataOverflowError();
  return NumberResult(r);
}

Data* Sum(const Data* numberstruct) {
  int n;
  double square, r;
  if (Data* error = CountArgument(numberstruct, &n)) return error;
  // Uses (n + n * n) / 2: for 4 that is 16, 20, then 10. The limit applies to the value before
  // halving, so a count can be refused although its halved sum would fit.
  if (MultiplyWithErrorCheck(&square, n, n) || AddWithErrorCheck(&r, n, square)) return DataOverflowError();
  return NumberResult(r / 2);
}

Data* Fib(const Data* numberstruct) {
  int n;
  if (Data* error = CountArgument(numberstruct, &n)) return error;
  if (n == 0) return NumberResult(0);
  // Counts 1 and 2 return this start value without entering the loop. For 6 the loop yields 2, 3,
  // 5 and 8.
  double before = 1, last = 1;  // F(1), F(2)
  for (double k = 3; k <= n; ++k) {
    double next;
    if (AddWithErrorCheck(&next, before, last)) return DataOverflowError();
    before = last;
    last = next;
  }
  return NumberResult(last);
}

Data* Mod(const Data* xstruct, const Data* ystruct) {
  double v[2];
  if (Data* error = NumberArguments(xstruct, ystruct, &v[0], &v[1])) return error;
  // The platform's remainder gives NaN for a zero divisor; the language gives 0.
  if (v[0] == 0 || v[1] == 0) return NumberResult(0);
  // The remainder takes the sign of the first argument: -7 and 3 give -1, while 7 and -3 give 1.
  return NumberResult(std::fmod(v[0], v[1]));
}

Data* Radians(const Data* degreesstruct) {
  return Plain(degreesstruct, [](double degrees) {
    // std::fmod keeps the sign of its input, so a negative remainder is moved up by a full turn:
    // -90 becomes 270, and -450 becomes -90 and then 270.
    double r = std::fmod(degrees, 360);
    if (r < 0) r += 360;
    return r * 0.0174532925;
  });
}

Data* Degrees(const Data* radianstruct) {
  return Plain(radianstruct, [](double radians) {
    // Whole turns are removed while still in radians. The correction for negative angles then
    // works in degrees, so about -1.5708 becomes -90 and then 270.
    double r = std::fmod(radians, 6.2831853) * 57.29577957855229;
    if (r < 0) r += 360;
    return r;
  });
}

Data* Cos(const Data* radianstruct) {
  return Plain(radianstruct, [](double x) { return std::cos(x); });
}

Data* Sin(const Data* radianstruct) {
  return Plain(radianstruct, [](double x) { return std::sin(x); });
}

Data* Tan(const Data* radianstruct) {
  double x;
  if (Data* error = NumberArgument(radianstruct, &x)) return error;
  // The double nearest a quarter turn has a cosine of about 6e-17, not 0, so such an angle passes
  // the zero test and is left to the division's own limit check.
  return LimitedQuotient(std::sin(x), std::cos(x));
}

Data* CoTan(const Data* radianstruct) {
  double x;
  if (Data* error = NumberArgument(radianstruct, &x)) return error;
  // An angle of 0 has a sine of exactly 0 and is refused as a division by zero.
  return LimitedQuotient(std::cos(x), std::sin(x));
}

Data* Secant(const Data* radianstruct) {
  double x;
  if (Data* error = NumberArgument(radianstruct, &x)) return error;
  return LimitedQuotient(1, std::cos(x));
}

Data* CoSecant(const Data* radianstruct) {
  double x;
  if (Data* error = NumberArgument(radianstruct, &x)) return error;
  return LimitedQuotient(1, std::sin(x));
}

Data* ACos(const Data* radianstruct) {
  double x;
  if (Data* error = NumberArgument(radianstruct, &x)) return error;
  // Outside this range std::acos would give NaN, which NumberResult would report as an overflow
  // instead of a range error.
  if (x < -1 || x > 1) return DataOneRangeError();
  return NumberResult(std::acos(x));
}

Data* ASin(const Data* radianstruct) {
  double x;
  if (Data* error = NumberArgument(radianstruct, &x)) return error;
  if (x < -1 || x > 1) return DataOneRangeError();
  return NumberResult(std::asin(x));
}

Data* ATan(const Data* radianstruct) {
  return Plain(radianstruct, [](double x) { return std::atan(x); });
}

Data* Exp(const Data* numberstruct) { return Plain(numberstruct, Exponential); }

Data* Ln(const Data* numberstruct) {
  double x;
  if (Data* error = NumberArgument(numberstruct, &x)) return error;
  // Zero is refused along with negatives, since its logarithm is minus infinity.
  if (x <= 0) return DataPosNumberError();
  return NumberResult(std::log(x));
}

Data* Log1(const Data* numberstruct) {
  double x;
  if (Data* error = NumberArgument(numberstruct, &x)) return error;
  if (x <= 0) return DataPosNumberError();
  return NumberResult(std::log10(x));
}

Data* Log2(const Data* basestruct, const Data* expstruct) {
  double v[2];
  if (Data* error = NumberArguments(basestruct, expstruct, &v[0], &v[1])) return error;
  if (v[0] <= 0 || v[1] <= 0) return DataDomainError();
  // The second argument is the base: 8 and 2 give 3. A base of 1 has logarithm 0 and is refused
  // below.
  double denominator = std::log10(v[1]);
  if (denominator == 0) return DataDivideByZeroError();
  return NumberResult(std::log10(v[0]) / denominator);
}

Data* Power1(const Data* numberstruct) {
  // 3 gives 1000. An exponent of 88 or more reaches NumberResult's bound and becomes an error.
  return Plain(numberstruct, [](double x) { return std::pow(10.0, x); });
}

Data* Power2(const Data* basestruct, const Data* expstruct) {
  double v[2];
  if (Data* error = NumberArguments(basestruct, expstruct, &v[0], &v[1])) return error;
  // Zero to the power 0 is refused too, although std::pow would answer 1.
  if (v[0] == 0 && v[1] <= 0) return DataDomainError();
  // A negative base needs an exponent that passes IsLongTest: -2 and 3 give -8, while -8 and 0.5
  // are refused here before std::pow could give NaN.
  if (v[0] < 0 && !IsLongTest(v[1])) return DataRangeError();
  return NumberResult(std::pow(v[0], v[1]));
}

Data* SinH(const Data* numberstruct) {
  // For a large x the capped exponential halved is still far above 1e88, so the answer is an
  // error, not a wrong finite number.
  return Plain(numberstruct, [](double x) { return (Exponential(x) - Exponential(-x)) * 0.5; });
}

Data* CosH(const Data* numberstruct) {
  return Plain(numberstruct, [](double x) { return (Exponential(x) + Exponential(-x)) * 0.5; });
}

Data* TanH(const Data* numberstruct) {
  return Plain(numberstruct, [](double x) {
    double up = Exponential(x), down = Exponential(-x);
    return (up - down) / (up + down);
  });
}

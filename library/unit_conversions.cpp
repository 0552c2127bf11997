/*
 * Converts a number between units by running it through a short list of arithmetic steps. Each
 * exported function only states its steps, and Convert reads the argument, applies them in order
 * and wraps the result. An error in reading the argument or in a step ends the conversion and is
 * returned instead of a number.
 */
#include "library/unit_conversions.h"

#include <initializer_list>

#include "core/number_model.h"
#include "library/error_values.h"
#include "library/number_args.h"
#include "library/number_result.h"

namespace {

// One limited step of a conversion.
struct Step {
  // Writes its result through the pointer; a nonzero return means the step failed.
  int (*operation)(double*, double, double);
  double operand;
};

constexpr double kKelvinOffset = 273.16;

Data* Convert(const Data* arg, std::initializer_list<Step> steps) {
  double x;
  if (Data* error = NumberArgument(arg, &x)) return error;
  // Each step works on the result of the one before, so the order in the list matters. Passing x
  // as both target and operand works because the operand is passed by value.
  for (const Step& step : steps)
    if (step.operation(&x, x, step.operand)) return DataOverflowError();
  return NumberResult(x);
}

// These helpers only describe a step; the arithmetic happens later in Convert.
Step Times(double factor) { return {MultiplyWithErrorCheck, factor}; }
Step DividedBy(double divisor) { return {DivideWithErrorCheck, divisor}; }
Step Added(double addend) { return {AddWithErrorCheck, addend}; }
Step Subtracted(double subtrahend) { return {SubtractWithErrorCheck, subtrahend}; }

}  // namespace

// 100 gives 100 * 1.8 = 180, then 180 + 32 = 212.
Data* CelToF(const Data* celciusstruct) { return Convert(celciusstruct, {Times(1.8), Added(32)}); }
Data* CelToKel(const Data* celciusstruct) { return Convert(celciusstruct, {Added(kKelvinOffset)}); }
// Undoes CelToF in reverse order: 212 - 32 = 180, then 180 / 1.8 = 100.
Data* FToCel(const Data* farenheitstruct) { return Convert(farenheitstruct, {Subtracted(32), DividedBy(1.8)}); }
Data* FToKel(const Data* farenheitstruct) {
  return Convert(farenheitstruct, {Subtracted(32), DividedBy(1.8), Added(kKelvinOffset)});
}
Data* KelToCel(const Data* kelvinstruct) { return Convert(kelvinstruct, {Subtracted(kKelvinOffset)}); }
// The steps of FToKel undone from last to first.
Data* KelToF(const Data* kelvinstruct) {
  return Convert(kelvinstruct, {Subtracted(kKelvinOffset), Times(1.8), Added(32)});
}
// This pair and those below share one factor, multiplied one way and divided the other; change it
// in both, or a round trip no longer returns the starting number.
Data* CmToIn(const Data* centimetrstruct) { return Convert(centimetrstruct, {Times(0.3937008)}); }
Data* InToCm(const Data* inchstruct) { return Convert(inchstruct, {DividedBy(0.3937008)}); }
Data* FtToM(const Data* feetstruct) { return Convert(feetstruct, {DividedBy(3.28084)}); }
Data* MToFt(const Data* meterstruct) { return Convert(meterstruct, {Times(3.28084)}); }
// 10560 / 5280 = 2.
Data* FtToMile(const Data* feetstruct) { return Convert(feetstruct, {DividedBy(5280)}); }
Data* MileToFt(const Data* milestruct) { return Convert(milestruct, {Times(5280)}); }
Data* GalToLtr(const Data* gallonstruct) { return Convert(gallonstruct, {Times(3.785412)}); }
Data* LtrToGal(const Data* literstruct) { return Convert(literstruct, {DividedBy(3.785412)}); }
Data* GToOz(const Data* gramstruct) { return Convert(gramstruct, {DividedBy(28.34952)}); }
Data* OzToG(const Data* ouncestruct) { return Convert(ouncestruct, {Times(28.34952)}); }
Data* KgToLb(const Data* kilogramstruct) { return Convert(kilogramstruct, {Times(2.204623)}); }
Data* LbToKg(const Data* poundstruct) { return Convert(poundstruct, {DividedBy(2.204623)}); }
Data* KmToMile(const Data* kilometerstruct) { return Convert(kilometerstruct, {DividedBy(1.609344)}); }
Data* MileToKm(const Data* milestruct) { return Convert(milestruct, {Times(1.609344)}); }
Data* LtrToQt(const Data* literstruct) { return Convert(literstruct, {Times(1.056688)}); }
Data* QtToLtr(const Data* quartstruct) { return Convert(quartstruct, {DividedBy(1.056688)}); }
Data* MToYd(const Data* meterstruct) { return Convert(meterstruct, {Times(1.093613)}); }
Data* YdToM(const Data* yardstruct) { return Convert(yardstruct, {DividedBy(1.093613)}); }
Data* MTToTon(const Data* metrictonstruct) { return Convert(metrictonstruct, {Times(1.102311)}); }
Data* TonToMT(const Data* tonstruct) { return Convert(tonstruct, {DividedBy(1.102311)}); }

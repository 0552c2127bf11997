// The math built-ins: random numbers, powers and roots, series, remainder, angle conversion,
// trigonometric, exponential, logarithmic and hyperbolic functions. Each takes its arguments as
// values and answers a new one-cell value: number text or "ERROR".
#pragma once

#include "core/data.h"

struct RandomState;

Data* Random1(RandomState& random, const Data* numberstruct);
Data* Random2(RandomState& random, const Data* numberstruct1, const Data* numberstruct2);
Data* Inverse(const Data* numberstruct);
Data* Square(const Data* numberstruct);
Data* Cube(const Data* numberstruct);
Data* Sqrt(const Data* numberstruct);
Data* CubeRoot(const Data* numberstruct);
Data* Fact(const Data* numberstruct);
Data* Sum(const Data* numberstruct);
Data* Fib(const Data* numberstruct);
Data* Mod(const Data* xstruct, const Data* ystruct);
Data* Radians(const Data* degreesstruct);
Data* Degrees(const Data* radianstruct);
Data* Cos(const Data* radianstruct);
Data* Sin(const Data* radianstruct);
Data* Tan(const Data* radianstruct);
Data* CoTan(const Data* radianstruct);
Data* Secant(const Data* radianstruct);
Data* CoSecant(const Data* radianstruct);
Data* ACos(const Data* radianstruct);
Data* ASin(const Data* radianstruct);
Data* ATan(const Data* radianstruct);
Data* Exp(const Data* numberstruct);
Data* Ln(const Data* numberstruct);
Data* Log1(const Data* numberstruct);
Data* Log2(const Data* basestruct, const Data* expstruct);
Data* Power1(const Data* numberstruct);
Data* Power2(const Data* basestruct, const Data* expstruct);
Data* SinH(const Data* numberstruct);
Data* CosH(const Data* numberstruct);
Data* TanH(const Data* numberstruct);

// The unit conversions: one number in, the converted number out, every step limited to 1e13.
#pragma once

#include "core/data.h"

// The result is an error value instead of a number when the argument cannot be read as a number or
// a step fails.
Data* CelToF(const Data* celciusstruct);
Data* CelToKel(const Data* celciusstruct);
// The offset goes before the scale: 212 - 32 = 180, and 180 / 1.8 = 100.
Data* FToCel(const Data* farenheitstruct);
Data* FToKel(const Data* farenheitstruct);
Data* KelToCel(const Data* kelvinstruct);
Data* KelToF(const Data* kelvinstruct);
// From here on each conversion is a single multiplication or division, so 0 stays 0.
Data* CmToIn(const Data* centimetrstruct);
Data* InToCm(const Data* inchstruct);
Data* FtToM(const Data* feetstruct);
Data* MToFt(const Data* meterstruct);
Data* FtToMile(const Data* feetstruct);
Data* MileToFt(const Data* milestruct);
Data* GalToLtr(const Data* gallonstruct);
Data* LtrToGal(const Data* literstruct);
Data* GToOz(const Data* gramstruct);
Data* OzToG(const Data* ouncestruct);
Data* KgToLb(const Data* kilogramstruct);
Data* LbToKg(const Data* poundstruct);
Data* KmToMile(const Data* kilometerstruct);
Data* MileToKm(const Data* milestruct);
Data* LtrToQt(const Data* literstruct);
Data* QtToLtr(const Data* quartstruct);
Data* MToYd(const Data* meterstruct);
Data* YdToM(const Data* yardstruct);
Data* MTToTon(const Data* metrictonstruct);
Data* TonToMT(const Data* tonstruct);

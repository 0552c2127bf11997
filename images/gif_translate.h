// Remapping a GIF just read from a file onto the fixed palette.
#pragma once

#include "core/data.h"

// 1 when the value was remapped, 0 when it already used the fixed palette.
int TranslateGIF(Data* gif);

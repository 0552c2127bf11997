// The few number and table rules the variable code calls, until the number library lands.
#pragma once

#include <string_view>

#include "library/number_model.h"

struct Data;

Data* Plus(Data* left, Data* right, const char* debug);
Data* GetItem(Data* tableinput, Data* whichcolumn, Data* whichrow);
Data* PutItem(Data* tableinput, Data* whichcolumn, Data* whichrow, Data* newvalue);

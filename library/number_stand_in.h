// The few number and table rules the variable code calls, until the number library lands.
#pragma once

#include <string_view>

struct Data;

int IsLegalNumber(std::string_view check);
int ParseNumberWithErrorCheck(double* returnvalue, std::string_view inputstring);
int IsLongTest(double test);
Data* Plus(Data* left, Data* right, const char* debug);
Data* GetItem(Data* tableinput, Data* whichcolumn, Data* whichrow);
Data* PutItem(Data* tableinput, Data* whichcolumn, Data* whichrow, Data* newvalue);

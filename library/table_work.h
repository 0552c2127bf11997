// The value a table built-in changes: the argument itself when nothing holds it, else a copy,
// so that a variable's value is never changed by a built-in.
#pragma once

struct Data;

Data* DataFindTemp1(Data* data);
// 1 when the value is a text table (an image is no table for the table built-ins).
int DataIsTextTable(const Data* data);

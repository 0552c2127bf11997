/*
 * Compares two whole tables cell by cell, the three built-ins differing only in the lambda they
 * hand to TablesEqual as the test for one pair.
 */
#include "library/table_equality.h"

#include "library/comparators.h"
#include "library/table_work.h"

namespace {

template <typename Equal>
Data* TablesEqual(const Data* table1, const Data* table2, Equal equal) {
  // An argument that is no text table makes the answer false, not an error value.
  if (!DataIsTextTable(table1) || !DataIsTextTable(table2)) return DataCreateFalse();
  // With equal shapes one pair of loops covers both tables; two equally shaped tables without
  // cells come out equal.
  if (table1->rows != table2->rows || table1->cols != table2->cols) return DataCreateFalse();
  for (int r = 0; r < table1->rows; ++r)
    for (int c = 0; c < table1->cols; ++c)
      if (!equal(table1->cell(c, r), table2->cell(c, r))) return DataCreateFalse();
  return DataCreateTrue();
}

}  // namespace

Data* TabEqual(const Data* table1, const Data* table2) {
  return TablesEqual(table1, table2, [](const std::string& a, const std::string& b) { return a == b; });
}

Data* TabAEql(const Data* table1, const Data* table2) {
  return TablesEqual(table1, table2,
                     [](const std::string& a, const std::string& b) { return StringEqualTo(a, b) != 0; });
}

Data* TabNEql(const Data* table1, const Data* table2) {
  return TablesEqual(table1, table2,
                     [](const std::string& a, const std::string& b) { return NumberEqualTo(a, b) != 0; });
}

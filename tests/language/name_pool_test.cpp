// A name's slot entry is taken for one name text at a time: a name that lands on the same entry
// replaces it, the measured text with it.
#include <gtest/gtest.h>

#include <string_view>

#include "language/name_pool.h"
#include "language/parse_state.h"

namespace {

TEST(NamePool, ASlotEntryNamesTheNameItWasTakenFor) {
  Parse parse;
  // Two texts 256 * 8 bytes apart share an entry of the slot table.
  alignas(8) char texts[4096] = {};
  std::string_view short_name = "ab";
  std::string_view long_name = "abcdef";
  char* first = texts;
  char* second = texts + 256 * 8;
  short_name.copy(first, short_name.size());
  long_name.copy(second, long_name.size());
  ASSERT_EQ(&SlotOfName(parse, first), &SlotOfName(parse, second));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(SlotOfName(parse, first).text, short_name);
    EXPECT_EQ(SlotOfName(parse, second).text, long_name);
  }
  EXPECT_EQ(SlotOfName(parse, PooledName(parse, "x1")).text, "x1");
}

}  // namespace

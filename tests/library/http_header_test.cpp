#include "library/http_header.h"

#include <gtest/gtest.h>

#include "core/data.h"
#include "core/output.h"

namespace {

std::string Answer(std::string_view text) {
  Data* arg = DataCreateString(text, "test");
  Data* result = do_httpheader(arg);
  std::string answer = result->first();
  DataFree(result, "test");
  DataFree(arg, "test");
  return answer;
}

TEST(HttpHeader, StoresOneLineWithoutLineBreaks) {
  use_header_ptr = false;
  header_ptr.clear();
  EXPECT_EQ(Answer("Set-Cookie: a=1\r\nLocation: http://evil/"), "TRUE");
  EXPECT_EQ(header_ptr, "Set-Cookie: a=1Location: http://evil/");
  EXPECT_TRUE(use_header_ptr);
  // Refused texts leave the stored line as it was.
  for (std::string_view refused : {"", "ERROR", "\r\n"}) {
    EXPECT_EQ(Answer(refused), "ERROR");
    EXPECT_EQ(header_ptr, "Set-Cookie: a=1Location: http://evil/");
  }
  use_header_ptr = false;
  header_ptr.clear();
}

}  // namespace

/*
 * Sends texts to do_httpheader with the run's own output and checks both the "TRUE" or "ERROR"
 * answer and the header line left behind; that output is shared, so the refused texts are judged
 * against the line the first call stored.
 */
#include "library/http_header.h"
#include "language/run.h"

#include <gtest/gtest.h>

#include "core/data.h"
#include "core/output.h"

namespace {

std::string Answer(std::string_view text) {
  Data* arg = DataCreateString(text);
  Data* result = do_httpheader(CurrentRun().output, arg);
  std::string answer = result->first();
  DataFree(result);
  DataFree(arg);
  return answer;
}

TEST(HttpHeader, StoresOneLineWithoutLineBreaks) {
  EXPECT_EQ(Answer("Set-Cookie: a=1\r\nLocation: http://evil/"), "TRUE");
  EXPECT_EQ(CurrentRun().output.header_ptr, "Set-Cookie: a=1Location: http://evil/");
  EXPECT_TRUE(CurrentRun().output.use_header_ptr);
  // Refused texts leave the stored line as it was.
  for (std::string_view refused : {"", "ERROR", "\r\n"}) {
    EXPECT_EQ(Answer(refused), "ERROR");
    EXPECT_EQ(CurrentRun().output.header_ptr, "Set-Cookie: a=1Location: http://evil/");
  }
}

}  // namespace

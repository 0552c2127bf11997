// ZQR: any bytes through the decoder, whose measured length must be what it writes; the same
// bytes compressed must expand to themselves.
#include "files/zqr_codec.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = FuzzText(data, size);
  std::string expanded;
  const std::size_t limit = std::size_t{1} << 24;
  const int result = ZQRDecode(input, &expanded, limit);
  const std::size_t measured = ZQRExpandedSize(input, limit);
  if (result == 0 ? measured != expanded.size() : measured < expanded.size())
    FuzzFail("the measured expansion is not what the decoder wrote");
  std::string stream, back;
  if (ZQREncode(input, &stream) != 0) FuzzFail("the encoder failed");
  if (ZQRDecode(stream, &back, static_cast<std::size_t>(-1)) != 0 || back != input)
    FuzzFail("a compressed input did not expand to itself");
  return 0;
}

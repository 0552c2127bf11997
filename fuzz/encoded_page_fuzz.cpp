// Encoded pages: any bytes as an encoded file, and any bytes encoded and decoded again.
#include "fuzz/fuzz_support.h"
#include "library/encoded_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInstallation();
  std::string_view bytes = FuzzText(data, size);
  RunUntilExit([&] {
    UnencryptInputBuffer(bytes);
    std::optional<std::string> encoded = EncodeFileBytes(bytes, "karvis", "fuzz", "host1");
    if (!encoded) FuzzFail("plain bytes could not be encoded");
    std::optional<std::string> decoded = UnencryptInputBuffer(*encoded);
    if (!decoded || *decoded != bytes) FuzzFail("an encoded page decodes to other bytes");
  });
  return 0;
}

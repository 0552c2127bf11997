// The ZQR format: the engine's own LZW compression with 12-bit codes packed two in three bytes,
// and a fresh dictionary whenever the compression ratio worsens.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Receives the output in pieces; false stops the run as a failure.
using ZqrSink = std::function<bool(std::string_view)>;

constexpr std::string_view kZqrHeader = "ZQR22";

// 0, or -1 when the sink refused its bytes.
int ZQREncode(std::string_view in, const ZqrSink& out);
// 0 done; -1 a bad header, a code out of range, a sink that refused, or more than `limit`
// bytes of output; 1 when the data ends before the first code (or right after a reset).
int ZQRDecode(std::string_view in, const ZqrSink& out, std::size_t limit);

// The length of the expansion, found without spelling it out: limit + 1 when it is longer than
// limit; for a bad stream, what comes before the fault.
std::size_t ZQRExpandedSize(std::string_view in, std::size_t limit);

// The memory forms: the whole stream (or the whole expansion) in *out.
int ZQREncode(std::string_view in, std::string* out);
int ZQRDecode(std::string_view in, std::string* out, std::size_t limit);

/*
 * Reads a script's file whole into one string and returns it raw or as base64 text, stopping with
 * a message at the first failure.
 */
#include "net/attach_encoding.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/errors.h"
#include "core/guarded_file.h"
#include "core/mystring.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"

std::string EncodeStandardBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // 54 bytes make 18 groups of 4 characters, a line of 72 plus its line feed; the 80 covers a
  // partial last line.
  out.reserve(bytes.size() / 54 * 73 + 80);
  std::size_t line = 0;
  auto put = [&](char c) {
    out += c;
    if (++line == 72) {
      out += '\n';
      line = 0;
    }
  };
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Without the cast a byte from 0x80 up could index far outside the alphabet.
    unsigned b0 = static_cast<unsigned char>(bytes[i]);
    unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    put(kAlphabet[b0 >> 2]);
    put(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    // Absent bytes counted as 0 above and show as padding here: "M" alone gives "TQ==".
    put(i + 1 < bytes.size() ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=');
    put(i + 2 < bytes.size() ? kAlphabet[b2 & 63] : '=');
  }
  // A full last line has already reset the count, so 54 bytes get no second line feed.
  if (line > 0) out += '\n';
  return out;
}

std::optional<std::string> EncodeAttach(const Settings& settings, Files& files, Errors& errors,
                                        std::string_view attachFile, bool doencode) {
  GuardedFile file = myfopen(constructfilename(settings, files, attachFile, kKudRead), "rb");
  if (!file) {
    ErrmsgPrintf(errors, "error opening input file: %.*s", static_cast<int>(attachFile.size()), attachFile.data());
    return std::nullopt;
  }
  // Taking the size from the open handle ties it to the file being read, even if the path is
  // replaced meanwhile.
  struct stat st {};
  if (fstat(fileno(file.get()), &st) != 0) {
    SetErrmsg(errors, "Corrupted input file");
    return std::nullopt;
  }
  if (st.st_size == 0) {
    SetErrmsg(errors, "attached file is empty");
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    SetErrmsg(errors, "Error reading input file");
    return std::nullopt;
  }
  return doencode ? EncodeStandardBase64(bytes) : bytes;
}

/*
 * Encodes and decodes a page file in place and tests whether one is encoded. Both changes take the
 * same road: the script name becomes a physical name, the whole file is read into memory, the
 * marker decides whether work is left, and the result replaces the file. Encoding and decoding
 * draw on the same installation identity, so a file decodes only while that identity stays as it
 * was. The test reads no more than the marker.
 */
#include "files/scrambled_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "core/data.h"
#include "core/guarded_file.h"
#include "core/mystring.h"
#include "files/path_resolver.h"
#include "files/sandbox.h"
#include "library/encoded_page.h"
#include "platform/files.h"
#include "settings/config.h"

namespace {

// The physical name of a script name, or empty when it names no file the engine may open.
std::string PhysicalName(const Settings& settings, Files& files, std::string_view name, int access) {
  // An empty name from constructfilename comes back empty whatever the filter answers, so callers
  // need only test for empty.
  std::string physical = constructfilename(settings, files, name, access);
  return PassesFileNameFilter(physical) ? physical : std::string();
}

}  // namespace

std::string InstallationIdentity(const Settings& settings) {
  const EngineConfig& c = settings.config;
  return c.enchost.empty() ? c.domainname : c.enchost;
}

Data* sys_enc(const FileContext& cx, std::string_view myinfilename, std::string_view productname,
              std::string_view message) {
  if (myinfilename.empty() || productname.empty() || !checkalnum(productname)) return DataCreateError();
  std::string product = GetUpperString(productname);
  // Write access is asked for although the file is read first, because the same path is replaced
  // at the end.
  std::string path = PhysicalName(cx.settings, cx.files, myinfilename, kKudWrite);
  std::string plain;
  if (path.empty() || !ReadWholeFile(path, plain)) return DataCreateError();
  // Stops a second layer of encoding: the file stays untouched, even when the product name or
  // message differs from the one it was encoded with.
  if (IsEncrypted(plain)) return DataCreateTrue();
  std::optional<std::string> encoded = EncodeFileBytes(plain, product, message, InstallationIdentity(cx.settings));
  // The encoded file is written in full beside the plain one before it takes its place.
  if (!encoded || !WriteFileReplacing(path, *encoded)) return DataCreateError();
  return DataCreateTrue();
}

Data* sys_unenc(const FileContext& cx, std::string_view myinfilename) {
  if (myinfilename.empty()) return DataCreateError();
  std::string path = PhysicalName(cx.settings, cx.files, myinfilename, kKudWrite);
  std::string file;
  if (path.empty() || !ReadWholeFile(path, file)) return DataCreateError();
  if (!IsEncrypted(file)) return DataCreateTrue();
  std::size_t body = 0;
  std::optional<EncodedHeader> header = UnencryptHeader(file, kEncodedMarkerSize, &body);
  if (!header) return DataCreateError();
  std::string identity = InstallationIdentity(cx.settings);
  // Compared before any codes are derived, since they depend on the identity; on a mismatch the
  // file is left as it is.
  if (header->identity != identity) return DataCreateFalse();
  EncodeCodes codes{};
  GenDevEncrypt(codes, header->productname, identity);
  ChangeToUnencrypt(codes);
  // Leaves out the header, which ends where body points. Decoding works on this copy, so the file
  // on disk stays encoded until the replacement.
  std::string plain = file.substr(body);
  UnencryptBuffer(reinterpret_cast<std::uint8_t*>(plain.data()), plain.size(), codes);
  if (!WriteFileReplacing(path, plain)) return DataCreateError();
  return DataCreateTrue();
}

Data* sys_isscramble(const FileContext& cx, std::string_view filename) {
  if (filename.empty()) return DataCreateFalse();
  std::string path = PhysicalName(cx.settings, cx.files, filename, kKudRead);
  int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return DataCreateFalse();
  char marker[kEncodedMarkerSize];
  ssize_t got = ::read(fd, marker, sizeof marker);
  ::close(fd);
  // A file shorter than the marker, or a failed read (-1), fails the length test, so the unfilled
  // part of the buffer is never examined.
  return DataCreateBool(got == static_cast<ssize_t>(sizeof marker) &&
                        IsEncrypted(std::string_view(marker, sizeof marker)));
}

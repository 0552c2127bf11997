/*
 * Compares device as well as inode, since inode numbers are unique only within one file system.
 * The look-up follows symbolic links, and a failed one counts as no match.
 */
#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

bool NamesFile(const std::string& path, unsigned long long device, unsigned long long inode, long long* size) {
  struct statx st {};
  const unsigned mask = size ? STATX_INO | STATX_SIZE : STATX_INO;
  if (::statx(AT_FDCWD, path.c_str(), 0, mask, &st) != 0 || !(st.stx_mask & STATX_INO)) return false;
  if (st.stx_ino != inode || makedev(st.stx_dev_major, st.stx_dev_minor) != device) return false;
  if (size) *size = (st.stx_mask & STATX_SIZE) ? static_cast<long long>(st.stx_size) : -1;
  return true;
}

#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

bool NamesFile(const std::string& path, unsigned long long device, unsigned long long inode) {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO, &st) != 0 || !(st.stx_mask & STATX_INO)) return false;
  return st.stx_ino == inode && makedev(st.stx_dev_major, st.stx_dev_minor) == device;
}

/*
 * Builds the directory and file names of a session from its parts by joining text alone, without
 * touching the file system.
 */
#include "core/session.h"

std::string SessionFileName(std::string_view pathsys, std::string_view uid, std::string_view ext) {
  std::string name;
  name.reserve(pathsys.size() + 1 + uid.size() + ext.size());
  name.append(pathsys).append("/").append(uid).append(ext);
  return name;
}

std::string SessionDirectory(std::string_view cache_root, std::string_view home, std::string_view member_name,
                             std::string_view cachesubdir) {
  std::string directory(cache_root);
  // The member folder appears only for a foreign home: root "/c", home "m2" and bucket "ab" give
  // "/c/m2/ab".
  if (!home.empty() && home != member_name) directory.append("/").append(home);
  directory.append("/").append(cachesubdir);
  return directory;
}

std::string BucketBeside(std::string_view directory, std::string_view cachesubdir) {
  std::size_t slash = directory.rfind('/');
  // The empty home adds no folder, as a member's folder is already in the prefix: "/c/m2/ab" with
  // "cd" gives "/c/m2/cd".
  return SessionDirectory(directory.substr(0, slash == std::string_view::npos ? 0 : slash), {}, {}, cachesubdir);
}

void Session::BuildSessionFileNames() {
  // Holds no uid, so sessions in the same directory share this name.
  fsys = pathsys + "/server.sys";
  ofile = SessionFileName(pathsys, uid, ".out");
  vtable = SessionFileName(pathsys, uid, ".v");
  fulock = SessionFileName(pathsys, uid, ".opn");
  tempfile = SessionFileName(pathsys, uid, ".temp");
  myflock = SessionFileName(pathsys, uid, ".lck");
  sessionheader = SessionFileName(pathsys, uid, ".a");
  sessiondata = SessionFileName(pathsys, uid, ".b");
}

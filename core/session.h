// The identity of the session a run serves and the names of its files; set by the routing or the
// new-session start, read by the locks, the history and the page run loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Session {
  std::string HomeName;        // member name of the session's home host
  std::string pathsys;         // the session's cache directory
  std::string cachesubdir;     // two characters
  std::string uid;             // session number, decimal
  long sessionnumber = 0;      // page view named by the URL, then the new page view
  long linkpageview = 0;       // page view named by the URL (0 in a new session)
  std::string sessionkey;      // eight digits
  std::string ExpLink;         // PATH_INFO after the token; the restart page's TAG
  std::string fsys;            // the bucket's system table, server.sys
  std::string ofile;           // scratch file for a member host's file
  std::string vtable;          // the saved variables
  std::string fulock;          // the lock's name while no run holds it
  std::string tempfile;        // scratch file: spawn's, the variable file's replacement
  std::string myflock;         // the lock's name while a run holds it
  std::string sessionheader;   // the history index
  std::string sessiondata;     // the history records
  std::string ifileln;         // the clicked link's record
  std::string oldsessiontime;  // save time read from the variable file
  std::int64_t handcount = 0;  // the hand-over that brought the session here (0: none); saved after the scopes
  long datenow = 0;            // the run's start, seconds
  int doing_start = 0;         // 1 in the first run of a new session
  long inputindex = 0;         // position in the current page text
  std::string ifile;           // file-system path of the current page

  // fsys, ofile, vtable, fulock, tempfile, myflock, sessionheader and sessiondata from pathsys
  // and uid.
  void BuildSessionFileNames();
};

// The cache directory of the sessions of bucket `cachesubdir` under the cache root `cache_root`: a
// session whose home is another member `home` lives in that member's folder. Every session
// directory is made here.
std::string SessionDirectory(std::string_view cache_root, std::string_view home, std::string_view member_name,
                             std::string_view cachesubdir);
// The directory of bucket `cachesubdir` beside the session directory `directory` (same cache, same
// member): where a session named by a token of another bucket lives.
std::string BucketBeside(std::string_view directory, std::string_view cachesubdir);

// The name of session `uid`'s file with the extension `ext` (".a", ".c", ...) in the cache
// directory `pathsys`: every session file name is made here.
std::string SessionFileName(std::string_view pathsys, std::string_view uid, std::string_view ext);

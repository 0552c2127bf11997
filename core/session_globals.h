// The identity of the session a run serves and the names of its files; set by the routing or the
// new-session start, read by the locks, the history and the page run loop.
#pragma once

#include <string>

extern std::string HomeName;       // member name of the session's home host
extern std::string pathsys;        // the session's cache directory
extern std::string cachesubdir;    // two characters
extern std::string uid;            // session number, decimal
extern long sessionnumber;         // page view named by the URL, then the new page view
extern long linkpageview;          // page view named by the URL (0 in a new session)
extern std::string sessionkey;     // eight digits
extern std::string ExpLink;        // PATH_INFO after the token; the restart page's TAG
extern std::string fsys, ofile, vtable, fulock, tempfile, myflock;
extern std::string sessionheader, sessiondata;
extern std::string ifileln;        // the clicked link's record
extern std::string oldsessiontime;
extern long datenow;
extern int doing_start;
extern long inputindex;            // position in the current page text
extern std::string ifile;          // file-system path of the current page

// fsys, ofile, vtable, fulock, tempfile, myflock, sessionheader and sessiondata from pathsys and uid.
void BuildSessionFileNames();

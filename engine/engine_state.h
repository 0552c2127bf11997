// The engine's part of a run: what the page copy, the forms, the links, the session's locks, the
// start of a session and the member-host server change while one request runs. main creates it
// beside the Run and sets run.engine.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/form_store.h"
#include "engine/held_locks.h"
#include "engine/kud_carry.h"
#include "engine/member_request.h"
#include "engine/page_links.h"
#include "engine/scan_text.h"
#include "platform/byte_lock.h"

// The page text and its copy into the output.
struct EngineHtmlCopy {
  std::string inputbuffer;      // the page text
  std::string tempbuff;         // what DISPLAY and EXITDISPLAY of the running code block put into the page
  int iinlay = 0;               // 0 before any text, 1 at a code block before any text, then 2
  bool intextarea = false;      // the body of a filled TEXTAREA is being replaced
  bool foundend = false;        // the page's closing HTML tag has been reached
  bool foundslashhtml = false;  // a closing HTML tag was met
  std::string tagstring;        // the work copy of the tag being rewritten
  std::string_view after_tag;   // the text after it
  ScanText istring;             // what is being scanned: the page text, or the current tag
  std::string commandbuffer;    // the rewritten tag, without its leading '<'
  short hrefvalueflag = 0;      // the last findval of a link found a link argument
};

// The open form of the page, the fields it fills and the names a posted form may send.
struct EngineForms {
  short fixhtml_inform = 0;                    // a form of the page is open
  long formextnum = 0;                         // the link number taken at the open form's FORM tag
  int exitaction = 0;                          // the open form leaves the engine: it stores no variable list
  std::vector<std::string> fixnamelist;        // the open form's field names, oldest first
  std::unordered_set<std::string> fixnames;    // the same, to find one
  std::vector<std::string> indexcheckboxlist;  // its indexed checkbox names, oldest first
  std::unique_ptr<FormStore> form_store;       // its name store; null while no form is open
  bool inselectbox = false;                    // a filled SELECT is open
  std::vector<std::string> select_cells;       // the open selection's value, which its options match
  // The field names the clicked link's form may post, upper-cased, with the name to store each under.
  std::unordered_map<std::string, std::string> vnames;
  int found_kud_button = 0;    // a sub-application submit button was posted
  std::string kud_button_key;  // its link code
};

// The links minted on the page being produced and the prefixes they carry.
struct EngineLinks {
  std::vector<BranchStruct> branch_list;  // every link recorded on the page
  std::vector<FormListStruct> formlist;   // the form variable lists of the page's forms
  int extnum = 0;                         // the number of the next link minted on the page
  int aolflag = -1;                       // -1 until the first link of the run decides the URL tail
  std::string startpath, overlayspath;    // "start" and "karvis" with the extension
  std::string cgidir;                     // URL path of the CGI directory
  std::string startstring, karvisstring;  // cgidir + "/start" or "/karvis" + extension
  std::string bstring;                    // absolute link prefix of the new page view
  std::string fixpathstring;              // the same from "/karvis" on
  std::string kudreturnstring;            // token of the new page view without code and key
  bool key_renewed = false;               // KARVIS.NEWKEY gave a new key: the save writes it
};

// The locks the run holds and where its session came from.
struct EngineSessionLock {
  HeldLocks held;             // the lock files held open from taking to release
  bool histislocked = false;  // the history lock is taken
  long lastlocktime = 0;      // the time last written into the session lock
  // Both the run and, for a run past its time, the watch thread release. Recursive: an
  // allocation that fails during the release ends the run, which releases again.
  std::recursive_mutex m;
  ByteRangeLock server_lock;     // the server-wide lock of the system table
  std::string fsysbak;           // the system table's backup copy
  bool fetched_session = false;  // fetched through a holder prefix or followed its move
  bool moved_session = false;    // followed its move to another member host
};

// How the run started and what it carries into a session it starts.
struct EngineStart {
  bool inside_request = false;  // the session was started inside the request: no form sent its input
  std::string cache_root;       // the session cache karvis.conf names, where a new session lives
  KudCarry carry;               // carried from the parent into the sub-application, or back
  bool umask_set = false;       // the run's file-creation mask is set
  mode_t old_umask = 0;         // the mask the end of the run restores
  bool armed = false;           // the bound on the page run is armed
  // The engine's own cookies the request carried (the sub-applications' return secrets).
  std::vector<std::pair<std::string, std::string>> kud_cookies;
  // The sweep of expired sessions this start is due to do once its answer is out: the new
  // session's bucket (empty: none due) and number, and the sessions' lifetime.
  std::string sweep_bucket;
  std::string sweep_own_number;
  std::int64_t sweep_timeout_minutes = 0;
};

// The parts, each passed alone to the code that works on it.
struct EngineState {
  EngineHtmlCopy copy;     // the page copy
  EngineForms forms;       // forms and their fields
  EngineLinks links;       // minted links
  EngineSessionLock lock;  // the session's locks
  EngineStart start;       // the start of a session
  MemberRequest mreq;      // the request a member host made (the member-host server)
};

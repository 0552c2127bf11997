// The files family's state of one request: the sandbox a sub-application runs in, and the text
// files and locks a page holds.
#pragma once

#include "files/sandbox.h"
#include "files/script_handles.h"
#include "files/script_locks.h"
#include "files/upload_staging.h"

class MemberHostLink;

struct Files {
  SandboxState sandbox;                    // the prefixes a sub-application may read and write, when on
  int skipsandbox = 0;                     // while set, the sandbox test is skipped (SkipSandbox)
  ScriptHandles script_handles;            // the files FILEOPEN opened
  ScriptLocks script_locks;                // the locks SYSLOCK took
  UploadStaging uploads;                   // the files this run's visitor uploaded, held for this run
  bool serving_member = false;             // answering another member host: no name reaches a third one
  MemberHostLink* member_hosts = nullptr;  // how another member host is reached (files/member_host.h)
};

// Interim stand-ins for the few services that other branches have not landed yet (links,
// pushes and two system values), with the names those branches use, plus the real headers of
// the services the language core calls. When a branch lands, its stand-in goes.
#pragma once

#include <string>
#include <string_view>

#include "core/data.h"
#include "core/functions.h"
#include "core/variables.h"
#include "library/comparisons.h"
#include "library/operators.h"
#include "library/predicates.h"
#include "library/put_item_direct.h"
#include "library/table_cells.h"
#include "library/wordlist_compare.h"

// --- links, pushes and system values (until the session and files branches land) ---
Data* GetLink(const char* page, const char* argname, const char* argvalue, const char* tag, const char* server,
              const char* namelist);
Data* do_filepushlink(const char* page, const char* argname, const char* argvalue, const char* extension);
Data* do_filepush(const char* filename, const char* type);
Data* do_webpush(const char* variable, const char* type);
Data* GetEnv(Data* name);
Data* FSleep(Data* milliseconds);


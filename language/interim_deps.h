// Interim stand-in for the one service that another branch has not landed yet (the file
// listing), with the name that branch uses, plus the real headers of the services the language
// core calls. When the branch lands, this file goes.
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


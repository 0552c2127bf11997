// Interim stand-ins; see interim_deps.h.
#include "language/interim_deps.h"

// ---------------------------------------------------------------- file listing


/*
 * Sets the umask to 022, saving only the first old mask so repeated calls cannot overwrite it.
 */
#include "engine/run_umask.h"

#include <sys/stat.h>

#include "engine/engine_state.h"

void SetRunUmask(EngineStart& start) {
  mode_t old = ::umask(022);
  if (!start.umask_set) start.old_umask = old;
  start.umask_set = true;
}

void RestoreRunUmask(const EngineStart& start) {
  if (start.umask_set) ::umask(start.old_umask);
}

// Signal settings of the engine's process.
#pragma once

// A client that goes away makes writes fail with an error instead of ending the process.
void IgnoreBrokenPipe();
// A write past the file-size limit (ulimit -f) fails with an error, as on a full disk, instead
// of ending the process. Programs it starts get the default back (process_runner).
void IgnoreFileSizeLimit();

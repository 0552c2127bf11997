// Signal settings of the engine's process.
#pragma once

// A client that goes away makes writes fail with an error instead of ending the process.
void IgnoreBrokenPipe();

// Pausing the request's process.
#pragma once

// Sleeps that many milliseconds (resuming after signals); nothing for 0 or less.
void SleepMilliseconds(long milliseconds);

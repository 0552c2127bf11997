/*
 * Sleeps on through signals with the time nanosleep reports as left.
 */
#include "platform/pause.h"

#include <cerrno>
#include <ctime>

void SleepMilliseconds(long milliseconds) {
  if (milliseconds <= 0) return;
  struct timespec left {};
  left.tv_sec = milliseconds / 1000;
  // 1500 gives 1 s and 500,000,000 ns.
  left.tv_nsec = (milliseconds % 1000) * 1000000L;
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

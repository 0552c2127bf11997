#include "platform/signals.h"

#include <csignal>

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

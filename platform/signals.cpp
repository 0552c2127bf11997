/*
 * Ignores SIGPIPE and SIGXFSZ for the whole process, every thread included.
 */
#include "platform/signals.h"

#include <csignal>

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

void IgnoreFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

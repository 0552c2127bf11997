#include "platform/wake_at.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

namespace {

// Once it has fired, it fires this often until the wait is over.
constexpr long kRepeatNanos = 20'000'000;

void Ignore(int) {}

int WakeSignal() { return SIGRTMIN + 3; }

}  // namespace

WakeAt::WakeAt(std::chrono::steady_clock::time_point when) {
  // No SA_RESTART: the blocking call is to end, not to start again.
  struct sigaction action {};
  action.sa_handler = Ignore;
  sigemptyset(&action.sa_mask);
  if (::sigaction(WakeSignal(), &action, nullptr) != 0) return;
  struct sigevent event {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = WakeSignal();
  event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(when - std::chrono::steady_clock::now());
  // A time already past still fires, at once.
  const long long nanos = left.count() > 1000 ? left.count() : 1000;
  struct itimerspec spec {};
  spec.it_value.tv_sec = static_cast<time_t>(nanos / 1'000'000'000);
  spec.it_value.tv_nsec = static_cast<long>(nanos % 1'000'000'000);
  spec.it_interval.tv_nsec = kRepeatNanos;
  if (::timer_settime(timer_, 0, &spec, nullptr) != 0) {
    ::timer_delete(timer_);
    return;
  }
  armed_ = true;
}

WakeAt::~WakeAt() {
  if (armed_) ::timer_delete(timer_);
}

#include "platform/lock_wait.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

using Clock = std::chrono::steady_clock;

// Once the deadline has come the timer goes on firing at this step, so that a signal that came
// just before the wait began cannot leave the wait asleep for good.
constexpr long kRefireNanoseconds = 20'000'000;

void Wake(int) {}

// The signal that ends a wait at its deadline: delivered to the waiting thread alone, and
// interrupting the wait rather than restarting it.
int WakeSignal() {
  const int sig = SIGRTMIN;
  struct sigaction sa {};
  sa.sa_handler = Wake;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  ::sigaction(sig, &sa, nullptr);
  return sig;
}

class DeadlineTimer {
 public:
  explicit DeadlineTimer(Clock::time_point deadline) {
    struct sigevent ev {};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = WakeSignal();
    ev._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
    if (::timer_create(CLOCK_MONOTONIC, &ev, &timer_) != 0) return;
    made_ = true;
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
    if (left < 1) left = 1;
    struct itimerspec when {};
    when.it_value.tv_sec = static_cast<time_t>(left / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(left % 1'000'000'000);
    when.it_interval.tv_nsec = kRefireNanoseconds;
    if (::timer_settime(timer_, 0, &when, nullptr) != 0) made_ = false;
  }
  ~DeadlineTimer() {
    if (made_) ::timer_delete(timer_);
  }
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;
  bool made() const { return made_; }

 private:
  timer_t timer_{};
  bool made_ = false;
};

}  // namespace

LockWaitResult WaitForRecordLock(int fd, struct flock range, Clock::time_point deadline) {
  if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return LockWaitResult::kHeld;
  if (errno != EAGAIN && errno != EACCES) return LockWaitResult::kFailed;
  if (Clock::now() >= deadline) return LockWaitResult::kTimedOut;
  DeadlineTimer timer(deadline);
  if (!timer.made()) return LockWaitResult::kFailed;
  while (true) {
    struct flock want = range;
    if (::fcntl(fd, F_OFD_SETLKW, &want) == 0) return LockWaitResult::kHeld;
    if (errno != EINTR) return LockWaitResult::kFailed;
    if (Clock::now() >= deadline) return LockWaitResult::kTimedOut;
  }
}

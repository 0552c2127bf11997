// A blocking call that must end by a given time: while a WakeAt lives, a signal reaches this
// thread from that time on (again and again, so that a call entered just after one still ends),
// and the call returns with EINTR. For waits that queue in the kernel (a byte-range lock) and
// still have a deadline.
#pragma once

#include <chrono>
#include <ctime>

class WakeAt {
 public:
  explicit WakeAt(std::chrono::steady_clock::time_point when);
  ~WakeAt();
  WakeAt(const WakeAt&) = delete;
  WakeAt& operator=(const WakeAt&) = delete;
  // False when no timer could be set: the caller must not block.
  bool armed() const { return armed_; }

 private:
  timer_t timer_{};
  bool armed_ = false;
};

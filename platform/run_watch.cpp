#include "platform/run_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTick = std::chrono::milliseconds(250);

struct HeldFile {
  int fd;
  FreshForm form;
  Clock::time_point written;
};

struct Watch {
  std::mutex mutex;
  std::vector<HeldFile> files;
  bool started = false;
  bool running = false;  // the thread has reached its loop
  std::condition_variable up;
  bool has_deadline = false;
  Clock::time_point deadline;
  Clock::time_point overdue_at;
  FlagBit over;
  void (*overdue)() = nullptr;
  void (*end_terminated)() = nullptr;
  bool terminated_seen = false;
  Clock::time_point terminated_at;
};

constexpr auto kTerminationGrace = std::chrono::seconds(1);
FlagBit terminated_flag;

// Only a lock-free or: safe in a signal handler.
void OnTerminate(int) {
  if (terminated_flag.flags) terminated_flag.Raise();
}

// Never destroyed: the watch thread may still run while the process exits.
Watch& TheWatch() {
  static Watch* watch = new Watch;
  return *watch;
}

// Only calls that are safe in any thread at any time: a write or a time stamp through the
// descriptor, never through the name.
void Refresh(const HeldFile& file) {
  if (file.form == FreshForm::kTime32) {
    unsigned char bytes[4];
    Time32Bytes(static_cast<long>(std::time(nullptr)), bytes);
    (void)::pwrite(file.fd, bytes, 4, 0);
  } else {
    (void)::futimens(file.fd, nullptr);
  }
}

void Run() {
  Watch& w = TheWatch();
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.running = true;
  }
  w.up.notify_all();
  for (;;) {
    std::this_thread::sleep_for(kTick);
    void (*call)() = nullptr;
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      auto now = Clock::now();
      for (HeldFile& file : w.files) {
        if (now - file.written < kFreshInterval) continue;
        Refresh(file);
        file.written = now;
      }
      if (w.has_deadline && now >= w.deadline && w.over.flags) w.over.Raise();
      if (w.has_deadline && now >= w.overdue_at && w.overdue) {
        call = w.overdue;
        w.has_deadline = false;
      }
      if (terminated_flag.flags && terminated_flag.Raised() && w.end_terminated) {
        if (!w.terminated_seen) {
          w.terminated_seen = true;
          w.terminated_at = now;
        } else if (now - w.terminated_at >= kTerminationGrace) {
          call = w.end_terminated;
          w.end_terminated = nullptr;
        }
      }
    }
    if (call) call();
  }
}

// A forked child has no watch thread, and the mutex is held across the fork so that the child's
// copy is in a known state. A fork waits until a thread just started has reached its loop: while
// it starts, the thread library (and a sanitizer's allocator) may hold locks that a fork would
// copy held into the child, where nothing would ever release them.
void BeforeFork() {
  Watch& w = TheWatch();
  std::unique_lock<std::mutex> lock(w.mutex);
  w.up.wait(lock, [&w] { return !w.started || w.running; });
  lock.release();
}
void AfterForkInParent() { TheWatch().mutex.unlock(); }
void AfterForkInChild() {
  Watch& w = TheWatch();
  w.mutex.unlock();
  w.started = false;
  w.running = false;
  w.files.clear();
  w.has_deadline = false;
}

// Called with the mutex held.
void StartLocked(Watch& w) {
  if (w.started) return;
  static bool handlers = false;
  if (!handlers) {
    ::pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
    handlers = true;
  }
  std::thread(Run).detach();
  w.started = true;
}

}  // namespace

void Time32Bytes(long t, unsigned char out[4]) {
  if (t > INT32_MAX) t = INT32_MAX;
  if (t < INT32_MIN) t = INT32_MIN;
  auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(t));
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

long TimeFromTime32Bytes(const unsigned char in[4]) {
  std::uint32_t v = static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
                    (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
  return static_cast<std::int32_t>(v);
}

bool IsStaleTime(long t, long now) { return t < now - kStaleSeconds || t > now; }

void KeepFresh(int fd, FreshForm form) {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.mutex);
  StartLocked(w);
  w.files.push_back({fd, form, Clock::now()});
}

void StopKeepingFresh(int fd) {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.mutex);
  std::erase_if(w.files, [fd](const HeldFile& file) { return file.fd == fd; });
}

void EndOnTermination(FlagBit terminated, void (*end)()) {
  Watch& w = TheWatch();
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    StartLocked(w);
    w.end_terminated = end;
    terminated_flag = terminated;  // before the handler is set; the watch reads it under the lock
  }
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

void SetRunDeadline(long seconds, FlagBit over, std::chrono::seconds grace, void (*overdue)()) {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (seconds <= 0) {
    w.has_deadline = false;
    return;
  }
  StartLocked(w);
  w.deadline = Clock::now() + std::chrono::seconds(seconds);
  w.overdue_at = w.deadline + grace;
  w.over = over;
  w.overdue = overdue;
  w.has_deadline = true;
}

bool RunDeadline(std::chrono::steady_clock::time_point* when) {
  Watch& w = TheWatch();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (!w.has_deadline) return false;
  *when = w.deadline;
  return true;
}

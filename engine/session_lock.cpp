#include "engine/session_lock.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <thread>
#include <unistd.h>

#include "core/errors.h"
#include "core/output.h"
#include "core/session_globals.h"
#include "platform/files.h"

int histislocked = 0;
long lastlocktime = 0;

namespace {

using Clock = std::chrono::steady_clock;

// Twelve failed attempts a second apart come to eleven seconds of waiting.
constexpr auto kFirstLookAtHolder = std::chrono::seconds(11);
constexpr auto kNextLookAtHolder = std::chrono::seconds(11);
constexpr auto kForceHistoryLock = std::chrono::seconds(11);
constexpr long kStaleSeconds = 10;

void Pause() { std::this_thread::sleep_for(kLockPollInterval); }

// The holder's start time, or nothing when the lock file cannot be opened.
bool ReadLockTime(long* t) {
  std::FILE* f = std::fopen(myflock.c_str(), "rb");
  if (!f) return false;
  unsigned char b[4] = {0, 0, 0, 0};
  std::size_t got = std::fread(b, 1, 4, f);
  std::fclose(f);
  (void)got;  // a short file (a new session's "0") reads as a very old time
  std::uint32_t v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                    (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  *t = static_cast<std::int32_t>(v);
  return true;
}

void BreakLock() {
  ::unlink(myflock.c_str());
  ::unlink(fulock.c_str());
  WriteTimeToLockFile();
}

}  // namespace

void WriteTimeToLockFile() {
  long now = static_cast<long>(std::time(nullptr));
  std::int32_t t = now > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(now);
  std::uint32_t v = static_cast<std::uint32_t>(t);
  unsigned char b[4] = {static_cast<unsigned char>(v & 0xff), static_cast<unsigned char>((v >> 8) & 0xff),
                        static_cast<unsigned char>((v >> 16) & 0xff), static_cast<unsigned char>((v >> 24) & 0xff)};
  std::FILE* f = std::fopen(myflock.c_str(), "wb");
  if (!f) exit_message("Can't Open Output Lock File");
  std::fwrite(b, 1, 4, f);
  std::fclose(f);
  lastlocktime = t;
}

void loclck() {
  auto start = Clock::now();
  auto next_look = start + kFirstLookAtHolder;
  while (true) {
    if (RenameNoReplace(fulock, myflock)) {
      WriteTimeToLockFile();
      return;
    }
    if (Clock::now() >= next_look) {
      long t = 0;
      if (!ReadLockTime(&t)) {
        BreakLock();
        return;
      }
      long now = static_cast<long>(std::time(nullptr));
      if (t < now - kStaleSeconds || t > now) {
        BreakLock();
        return;
      }
      next_look = Clock::now() + kNextLookAtHolder;
    }
    Pause();
  }
}

void UnlockSession() {
  if (doing_command_line || myflock.empty() || fulock.empty()) return;
  for (int i = 0; i < 100; ++i)
    if (RenameNoReplace(myflock, fulock)) return;
}

void InstallSessionUnlock() { unlock_program_hook = UnlockSession; }

void LockHist() {
  if (doing_command_line) return;
  histislocked = 1;
  std::string free_name = pathsys + "/" + uid + ".c";
  std::string held_name = pathsys + "/" + uid + ".d";
  auto give_up = Clock::now() + kForceHistoryLock;
  while (!RenameNoReplace(free_name, held_name)) {
    if (Clock::now() >= give_up) {
      std::FILE* f = std::fopen(held_name.c_str(), "wb");
      if (!f) exit_message("Error: cannot create history lock file");
      std::fclose(f);
      ::unlink(free_name.c_str());
      return;
    }
    Pause();
  }
}

void UnlockHist() {
  if (doing_command_line || histislocked != 1) return;
  histislocked = 0;
  std::string free_name = pathsys + "/" + uid + ".c";
  std::string held_name = pathsys + "/" + uid + ".d";
  for (int i = 0; i < 100; ++i) {
    if (RenameNoReplace(held_name, free_name)) return;
    ::unlink(free_name.c_str());
  }
}

/*
 * Lets scripts hold named locks, each a lock on a companion file rather than on the named file
 * itself. FileLock2 tries repeatedly, sleeping between tries, and stores the lock it gets in a
 * shared list that keeps it alive after the call; FileUnlock2 finds it there by physical name.
 */
#include "files/script_locks.h"

#include <cmath>

#include "core/data.h"
#include "core/number_model.h"
#include "files/files_part.h"
#include "files/path_resolver.h"
#include "platform/pause.h"

namespace {

constexpr long kMaxWaitSeconds = 120;

bool Number(const Data* value, double* number) {
  if (!value) return false;
  const std::string& text = value->first();
  return IsLegalNumber(text) && ParseNumberWithErrorCheck(number, std::string_view(text)) == kParseOk;
}

// Locking and unlocking both build the name here, so the exact comparison in FileUnlock2 can
// match.
std::string LockFileName(const Settings& settings, Files& files, const Data* filename) {
  return constructfilename(settings, files, filename->first() + ".flk", kKudWrite);
}

}  // namespace

Data* FileLock2(const FileContext& cx, Data* filename, Data* tries, Data* delay, Data*) {
  double count = 0, wait = 0;
  if (!filename || filename->first().empty() || !Number(tries, &count) || !Number(delay, &wait))
    return DataCreateFalse();
  std::string name = LockFileName(cx.settings, cx.files, filename);
  auto lock = std::make_unique<ByteRangeLock>();
  if (name.empty() || !lock->Open(name)) return DataCreateFalse();
  // Rounded up, with at least one try: 2.5 gives 3, and 0 gives 1.
  long attempts = count < 1 ? 1 : static_cast<long>(std::ceil(count));
  long pause = wait > 0 ? static_cast<long>(wait * 1000) : 0;
  double waited = 0;
  for (long attempt = 1;; ++attempt) {
    if (lock->TryLock()) {
      cx.files.script_locks.locklist.push_front(HeldLock{name, std::move(lock)});
      return DataCreateTrue();
    }
    if (wait < 1) break;
    // Added before the sleep, so a pause that would pass the limit is not begun: with a delay of
    // 50 and 10 tries, the third failure reaches 150 and ends the loop after two sleeps.
    waited = std::floor(waited + wait);
    if (waited > kMaxWaitSeconds || attempt >= attempts) break;
    SleepMilliseconds(pause);
  }
  return DataCreateFalse();
}

Data* FileUnlock2(const FileContext& cx, Data* filename) {
  if (!filename || filename->first().empty()) return DataCreateFalse();
  std::string name = LockFileName(cx.settings, cx.files, filename);
  auto& held = cx.files.script_locks.locklist;
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->name != name) continue;
    it->lock->Unlock();
    held.erase(it);
    return DataCreateTrue();
  }
  return DataCreateFalse();
}

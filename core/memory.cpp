#include "core/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/errors.h"

namespace {

// What the failure path may use once an allocation has failed: address space handed back to
// the system (for a process limit such as ulimit -v) and as much again above the run's bound.
// The Problem Report and the release of the locks take a small part of it.
constexpr std::size_t kFailureReserve = 8u * 1024u * 1024u;
constexpr std::size_t kMegabyte = 1024u * 1024u;

struct Allocator {
  std::size_t allocation_bound = kDefaultAllocationBound;
  std::size_t run_bound = SIZE_MAX;
  // Loaded and stored apart, never read-modify-written, so counting costs what a plain count
  // does; an allocation of the watch thread at the same moment can at worst be miscounted.
  std::atomic<std::size_t> held{0};
  std::atomic<bool> failing{false};
  void* reserve = nullptr;
};
// Constant-initialised: operator new is called before any dynamic initialisation.
constinit Allocator allocator;

// Each block of the engine carries its size in a header in front of it, so that counting costs
// an add on either side instead of asking the allocator for the block's size. The header keeps
// malloc's alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void Count(std::size_t bytes) {
  allocator.held.store(allocator.held.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
}

void Uncount(std::size_t bytes) {
  allocator.held.store(allocator.held.load(std::memory_order_relaxed) - bytes, std::memory_order_relaxed);
}

// A counted block of `size` bytes, or null.
void* CountedBlock(std::size_t size) {
  auto* base = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!base) return nullptr;
  std::size_t counted = size + kHeader;
  std::memcpy(base, &counted, sizeof counted);
  Count(counted);
  return base + kHeader;
}

void FreeCountedBlock(void* block) {
  unsigned char* base = static_cast<unsigned char*>(block) - kHeader;
  std::size_t counted = 0;
  std::memcpy(&counted, base, sizeof counted);
  Uncount(counted);
  std::free(base);
}

// The failure path, entered once: the reserve is given up for the report. Left only by a harness
// that ends runs by throwing (tests, fuzz targets), which gets the allocator back as it was.
class FailurePath {
 public:
  FailurePath() {
    if (allocator.failing.exchange(true)) {
      // The report itself ran out: what it wrote goes out, and nothing more is tried.
      std::fflush(stdout);
      ::_exit(0);
    }
    saved_bound_ = allocator.run_bound;
    if (allocator.run_bound != SIZE_MAX) allocator.run_bound += kFailureReserve;
    if (allocator.reserve) {
      // The heap grows by what it needs from now on, so that the freed space is enough.
      mallopt(M_TOP_PAD, 0);
      ::munmap(allocator.reserve, kFailureReserve);
      allocator.reserve = nullptr;
    }
  }
  ~FailurePath() {
    allocator.run_bound = saved_bound_;
    allocator.failing.store(false);
  }
  FailurePath(const FailurePath&) = delete;
  FailurePath& operator=(const FailurePath&) = delete;

 private:
  std::size_t saved_bound_ = SIZE_MAX;
};

[[noreturn]] void RunMemoryExceeded() {
  std::size_t megabytes = allocator.run_bound / kMegabyte;
  FailurePath failing;
  ErrmsgPrintf(RunErrors(), "Page run exceeded %zu MB of memory", megabytes);
  exit_message(RunErrors().errmsg);
}

}  // namespace

std::size_t AllocationBound() { return allocator.allocation_bound; }
void SetAllocationBound(std::size_t bytes) { allocator.allocation_bound = bytes; }

void SetRunMemoryBound(std::size_t megabytes) { allocator.run_bound = megabytes * kMegabyte; }

bool RunCanHold(std::size_t bytes) {
  std::size_t held = allocator.held.load(std::memory_order_relaxed);
  return held <= allocator.run_bound && bytes <= allocator.run_bound - held;
}

void CheckAllocation(std::size_t bytes, const char* label) {
  if (bytes > allocator.allocation_bound) AllocationFailed(bytes, label);
}

void AllocationFailed(std::size_t bytes, const char* label) {
  FailurePath failing;
  ErrmsgPrintf(RunErrors(), "Cannot malloc %s (%ld)", label ? label : "", static_cast<long>(bytes + 1));
  exit_message(RunErrors().errmsg);
}

void InstallAllocationFailureHandler() {
  // Address space only: nothing is touched, so the reserve costs no memory.
  void* reserve = ::mmap(nullptr, kFailureReserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  allocator.reserve = reserve == MAP_FAILED ? nullptr : reserve;
  std::set_new_handler([] { AllocationFailed(0, "new"); });
}

void TuneAllocatorForOneRequest() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);   // the largest the allocator takes
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);  // never in practice
  mallopt(M_TOP_PAD, 16 * 1024 * 1024);          // the heap grows in large steps
}

// Every allocation of the engine goes through here, so the bounds hold for strings and
// containers too, and a failure ends the run with the allocator's message.
void* operator new(std::size_t size) {
  if (size > allocator.allocation_bound) AllocationFailed(size, "new");
  if (allocator.held.load(std::memory_order_relaxed) + size > allocator.run_bound) RunMemoryExceeded();
  void* block = CountedBlock(size);
  if (!block) AllocationFailed(size, "new");
  return block;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* block) noexcept {
  if (block) FreeCountedBlock(block);
}
void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }
// The nothrow forms (std::stable_sort's temporary buffer) must pair with the deletes above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (size > allocator.allocation_bound || allocator.held.load(std::memory_order_relaxed) + size > allocator.run_bound)
    return nullptr;
  return CountedBlock(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

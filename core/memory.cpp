#include "core/memory.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

#include "core/errors.h"

namespace {
std::size_t allocation_bound = kDefaultAllocationBound;
}

std::size_t AllocationBound() { return allocation_bound; }
void SetAllocationBound(std::size_t bytes) { allocation_bound = bytes; }

void CheckAllocation(std::size_t bytes, const char* label) {
  if (bytes > allocation_bound) AllocationFailed(bytes, label);
}

void AllocationFailed(std::size_t bytes, const char* label) {
  ErrmsgPrintf("Cannot malloc %s (%ld)", label ? label : "", static_cast<long>(bytes + 1));
  exit_message(RunErrors().errmsg);
}

void InstallAllocationFailureHandler() {
  std::set_new_handler([] {
    std::set_new_handler(nullptr);
    AllocationFailed(0, "new");
  });
}

void TuneAllocatorForOneRequest() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);   // the largest the allocator takes
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);  // never in practice
  mallopt(M_TOP_PAD, 16 * 1024 * 1024);          // the heap grows in large steps
}

// Every allocation of the engine goes through here, so the bound holds for strings and
// containers too, and a failure ends the run with the allocator's message.
void* operator new(std::size_t size) {
  if (size > allocation_bound) AllocationFailed(size, "new");
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) AllocationFailed(size, "new");
  return block;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
// The nothrow forms (std::stable_sort's temporary buffer) must pair with the deletes above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (size > allocation_bound) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

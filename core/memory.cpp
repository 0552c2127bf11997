#include "core/memory.h"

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
  exit_message(errmsg);
}

void ReallocationFailed(const char* label) {
  ErrmsgPrintf("Cannot remalloc %s", label ? label : "");
  exit_message(errmsg);
}

void InstallAllocationFailureHandler() {
  std::set_new_handler([] {
    std::set_new_handler(nullptr);
    AllocationFailed(0, "new");
  });
}

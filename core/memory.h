// Allocation bounds and the allocator's failure path.
#pragma once

#include <cstddef>
#include <cstdint>

// One allocation larger than this counts as failed: the platform over-commits memory, so a
// page could otherwise take the machine's memory instead of getting the message.
constexpr std::size_t kDefaultAllocationBound = 256u * 1024u * 1024u;
std::size_t AllocationBound();
void SetAllocationBound(std::size_t bytes);  // tests

// What one input of `bytes` may cost a run, held or written, when the reader has no bound of its
// own: eight times itself and 24 MB. Beyond it a reader refuses cleanly.
constexpr std::size_t kInputCostRatio = 8;
constexpr std::size_t kInputCostAllowance = 24u * 1024u * 1024u;
constexpr std::size_t InputCostBound(std::size_t bytes) {
  return bytes > (SIZE_MAX - kInputCostAllowance) / kInputCostRatio ? SIZE_MAX
                                                                    : kInputCostRatio * bytes + kInputCostAllowance;
}

// What the run may hold in all, counted over every allocation of the engine; past it an
// allocation fails with "Page run exceeded N MB of memory". Unbounded until it is set.
void SetRunMemoryBound(std::size_t megabytes);
// Whether the run can take `bytes` more than it holds now, within its bound.
bool RunCanHold(std::size_t bytes);
// Ends the run with "Cannot malloc %s (%ld)" when `bytes` is beyond the bound.
void CheckAllocation(std::size_t bytes, const char* label);
[[noreturn]] void AllocationFailed(std::size_t bytes, const char* label);

// Reserves what the failure path needs and makes every failed allocation end the run through
// it: one Problem Report, the locks released, exit 0.
void InstallAllocationFailureHandler();
// Sets the allocator for a process that lives one request: freed memory stays for the next
// allocation instead of going back to the system, and large blocks come from the heap, so a
// value that grows or is rebuilt in a loop does not map and unmap its pages each time.
void TuneAllocatorForOneRequest();

// Allocation bound and the allocator's failure messages.
#pragma once

#include <cstddef>

// One allocation larger than this counts as failed: the platform over-commits memory, so a
// page could otherwise take the machine's memory instead of getting the message.
constexpr std::size_t kDefaultAllocationBound = 256u * 1024u * 1024u;
std::size_t AllocationBound();
void SetAllocationBound(std::size_t bytes);  // tests

// Ends the run with "Cannot malloc %s (%ld)" when `bytes` is beyond the bound.
void CheckAllocation(std::size_t bytes, const char* label);
[[noreturn]] void AllocationFailed(std::size_t bytes, const char* label);

// Makes operator new report a failed allocation with the allocator's message.
void InstallAllocationFailureHandler();
// Sets the allocator for a process that lives one request: freed memory stays for the next
// allocation instead of going back to the system, and large blocks come from the heap, so a
// value that grows or is rebuilt in a loop does not map and unmap its pages each time.
void TuneAllocatorForOneRequest();

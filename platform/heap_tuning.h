#pragma once

#include <chrono>
#include <thread>

// How the process's allocator treats large blocks. By default glibc gives every block above 128 KiB its own
// mapping and unmaps it when freed, so each search of a million-file library (its list of rows, its set of
// matches) starts on fresh pages and pays one page fault per 4 KiB; freed memory at the top of the heap is also
// handed back at once. Kept in the heap instead, the next search reuses those pages.
namespace HeapTuning {

// Called once at the start of main, before any thread is started. Also caps the allocator's arenas: by default
// each of the many threads of a copy, a probe or a search gets its own, and memory freed in one is never reused by
// the others (a card of 50,000 small files left twice the memory in use resident).
void keepLargeBlocks();

// Hands the free pages of every arena back to the system: called after a long job that allocated and freed much
// (a card's inspection, its import), so that what it no longer uses does not stay resident. Takes each arena's
// lock in turn: never on the GUI thread.
void releaseFreePages();

// While it lives, releaseFreePages() every `period` on a thread of its own: for a long job (a card's probing, its
// copy) during which its threads, and the screens that follow it, allocate and free much all along. Each arena
// keeps up to the trim threshold free at its top, so without it a copy of tens of thousands of small files holds
// hundreds of megabytes it no longer uses until it ends. Goes at once, without waiting for the period to end.
class PeriodicRelease {
 public:
  explicit PeriodicRelease(std::chrono::milliseconds period = std::chrono::seconds(2));
  PeriodicRelease(const PeriodicRelease&) = delete;
  PeriodicRelease& operator=(const PeriodicRelease&) = delete;

 private:
  std::jthread thread_;
};

}  // namespace HeapTuning

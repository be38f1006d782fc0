#pragma once

// How the process's allocator treats large blocks. By default glibc gives every block above 128 KiB its own
// mapping and unmaps it when freed, so each search of a million-file library (its list of rows, its set of
// matches) starts on fresh pages and pays one page fault per 4 KiB; freed memory at the top of the heap is also
// handed back at once. Kept in the heap instead, the next search reuses those pages.
namespace HeapTuning {

// Called once at the start of main, before any thread is started.
void keepLargeBlocks();

}  // namespace HeapTuning

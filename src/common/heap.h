#pragma once

// Start-up tuning of the process heap for the large values a conversion builds.
//
// Parsing a big list text or filling a workbook touches tens of megabytes of fresh memory, and
// on virtual machines each first touch of a 4 KB page costs microseconds: the very first
// conversion of a process spent three quarters of its time in page faults. VexRoam therefore
// reserves part of its heap once start-up is done and marks it for transparent huge pages, so
// that fresh memory arrives in 2 MB pages, and keeps buffers of up to 32 MB on that heap.
// Start-up itself allocates only small blocks, which 4 KB pages serve faster: each 2 MB page
// is cleared in full when it is first touched.
//
// @code
//   int main(int argc, char **argv)
//   {
//       ...                           // start-up
//       common::PrepareProcessHeap(); // before the first large allocation
//       return app.exec();
//   }
// @endcode

namespace common {

/// Reserves part of the main thread's heap (call it from main, once, before the first
/// conversion) and marks it for huge pages. Only the blocks' bookkeeping is written: the
/// reserve costs address space, and memory only as it is used.
///
/// @return false when the heap is not glibc's own (a sanitizer's allocator, say) or did not
///         grow in one run; the heap then stays as it was, and only speed differs
bool PrepareProcessHeap();

} // namespace common

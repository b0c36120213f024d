#include "heap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace common {

namespace {

constexpr size_t kMegabyte = size_t{1} << 20;
/// Heap kept ready for huge pages: the tree and text of a 10 MB list take about 85 MB.
constexpr size_t kReserve = 128 * kMegabyte;
/// Buffers up to this size are taken from the heap, not mapped (and unmapped) one by one.
constexpr size_t kMmapThreshold = 32 * kMegabyte;
/// glibc's own padding of a heap growth.
constexpr int kDefaultTopPad = 128 * 1024;
constexpr uintptr_t kHugePage = 2 * kMegabyte;

} // namespace

bool PrepareProcessHeap()
{
#if defined(__GLIBC__)
    // The heap shrinks only when more than the reserve is free at its top, so the reserve stays
    // for reuse. A sanitizer's allocator refuses these settings, which ends the work here.
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold)) != 1
        || mallopt(M_TRIM_THRESHOLD, static_cast<int>(kReserve + kMmapThreshold)) != 1)
        return false;

    // One block a little larger than the free top of the heap makes the heap grow, padded by the
    // reserve. Its header and the new top's are the only writes; the range after them is still
    // untouched when it is marked, which a 2 MB page needs (a range with a 4 KB page in it stays
    // in 4 KB pages).
    const size_t probeSize = mallinfo2().keepcost + 64 * 1024;
    const auto breakBefore = reinterpret_cast<uintptr_t>(sbrk(0));
    if (mallopt(M_TOP_PAD, static_cast<int>(kReserve)) != 1)
        return false;
    void *probe = std::malloc(probeSize);
    mallopt(M_TOP_PAD, kDefaultTopPad);
    const auto breakAfter = reinterpret_cast<uintptr_t>(sbrk(0));
    const auto probeAt = reinterpret_cast<uintptr_t>(probe);

    // Mark only a reserve that the heap took with brk: the block then starts in the old top of
    // the heap and ends below the new break, and the reserve follows it.
    bool marked = false;
    if (probe && breakAfter >= breakBefore + kReserve && probeAt + probeSize <= breakAfter) {
        const uintptr_t begin = (probeAt + probeSize + 64 + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t end = breakAfter & ~(kHugePage - 1);
        marked = end > begin && madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE) == 0;
    }
    std::free(probe);
    return marked;
#else
    return false;
#endif
}

} // namespace common

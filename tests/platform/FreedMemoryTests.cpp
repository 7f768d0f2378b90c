#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>
#include <vector>

#include "platform/FreedMemory.h"

namespace {

// Bytes of freed small blocks that wait in the C library's fast lists after many small blocks are
// allocated and freed on this thread (more than the thread's own cache of them holds).
std::size_t fastListBytesAfterFreeingSmallBlocks() {
    std::vector<void*> blocks(1000);
    for (void*& block : blocks) {
        block = std::malloc(48);
    }
    for (void* block : blocks) {
        std::free(block);
    }
    return ::mallinfo2().fsmblks;
}

} // namespace

// Freed small blocks wait in the fast lists until one pass merges them all, on whichever thread next
// frees a large block; once asked, the program merges each when it is freed and none wait.
TEST(FreedMemory, SmallBlocksAreMergedWhenFreedOnceAsked) {
    EXPECT_GT(fastListBytesAfterFreeingSmallBlocks(), 0u);
    platform::mergeFreedBlocksAtOnce();
    EXPECT_EQ(fastListBytesAfterFreeingSmallBlocks(), 0u);
}

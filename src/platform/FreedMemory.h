#pragma once

namespace platform {

// Makes the C library merge each freed small block with its free neighbours when it is freed,
// instead of gathering small blocks in its fast lists and merging all of them in one pass at a later
// large free or allocation. After a catalog's or a page's many small objects are let go of, that one
// pass came on whichever thread next freed a large block, often the main thread, and held it for
// 20-35 ms. The per-thread caches still serve the common small allocations without a lock. Call it
// first in main(), before any thread starts.
void mergeFreedBlocksAtOnce();

} // namespace platform

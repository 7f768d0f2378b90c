#include "platform/FreedMemory.h"

#include <malloc.h>

namespace platform {

void mergeFreedBlocksAtOnce() {
    // A fast list size limit of 0 turns the fast lists off.
    (void)::mallopt(M_MXFAST, 0);
}

} // namespace platform

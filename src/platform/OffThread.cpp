#include "platform/OffThread.h"

namespace platform {

WorkPool::WorkPool(int threads) {
    threads_.setMaxThreadCount(threads);
    // A serial queue keeps its one thread: jobs queued later run on the same thread, in order.
    if (threads == 1) {
        threads_.setExpiryTimeout(-1);
    }
}

WorkPool::~WorkPool() {
    threads_.waitForDone();
}

WorkPool& WorkPool::editor() {
    static auto* pool = new WorkPool(4); // lives for the whole process
    return *pool;
}

WorkPool& WorkPool::files() {
    static auto* pool = new WorkPool(QThread::idealThreadCount());
    return *pool;
}

} // namespace platform

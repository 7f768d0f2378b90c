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

namespace {

// The application's named pools. They are drained when the application object is destroyed, while
// everything their jobs use (Qt's locale and text data, the process's own statics) is still there: a
// job left running into the end of the program would run on while that data is torn down. Their
// destructors wait again for a program that never made an application object.
struct NamedPools {
    WorkPool editor{4};
    WorkPool files{QThread::idealThreadCount()};

    // An editor job may hand work to the file pool and the other way round, so both are waited for
    // until neither has anything left.
    void drain() {
        do {
            editor.threads().waitForDone();
            files.threads().waitForDone();
        } while (editor.threads().activeThreadCount() > 0 || files.threads().activeThreadCount() > 0);
    }
};

NamedPools& namedPools() {
    static NamedPools pools;
    static const bool drainedAtTheEnd = [] {
        qAddPostRoutine([] { namedPools().drain(); });
        return true;
    }();
    (void)drainedAtTheEnd;
    return pools;
}

} // namespace

WorkPool& WorkPool::editor() {
    return namedPools().editor;
}

WorkPool& WorkPool::files() {
    return namedPools().files;
}

} // namespace platform

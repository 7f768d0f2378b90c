#include "editor/BackgroundWork.h"

namespace background {

QThreadPool& pool() {
    static QThreadPool* workers = [] {
        auto* created = new QThreadPool; // lives for the whole process
        created->setMaxThreadCount(4);
        return created;
    }();
    return *workers;
}

} // namespace background

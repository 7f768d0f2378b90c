#pragma once

#include <QCoreApplication>

// The test program's one application object: the one already made (by the test's main or by another
// test of the program), or one of type Application made on first use and kept for the program's
// life, so that queued calls, coroutines and posted work can run.
template <typename Application = QCoreApplication> Application& testApplication() {
    if (auto* existing = qobject_cast<Application*>(QCoreApplication::instance())) {
        return *existing;
    }
    static int argc = 1;
    static char name[] = "tessarine_tests";
    static char* argv[] = {name, nullptr};
    static Application application(argc, argv);
    return application;
}

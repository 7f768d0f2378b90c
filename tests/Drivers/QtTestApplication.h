#pragma once

#include <QCoreApplication>

// One application object for the whole test program, created on first use, so that queued
// calls can be delivered with QCoreApplication::sendPostedEvents().
inline QCoreApplication& qtTestApplication() {
    static int argc = 1;
    static char name[] = "drivers_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

#pragma once

#include <QApplication>

// One application object for the whole test program, created on first use (offscreen).
inline QApplication& appTestApplication() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

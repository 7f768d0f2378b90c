#pragma once

#include "TestApplication.h"
#include <QApplication>

// One application object for the whole test program, created on first use (offscreen).
inline QApplication& appTestApplication() {
    return testApplication<QApplication>();
}

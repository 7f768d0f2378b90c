#pragma once

#include "TestApplication.h"
#include <QCoreApplication>

// One application object for the whole test program, created on first use, so that queued
// calls can be delivered with QCoreApplication::sendPostedEvents().
inline QCoreApplication& qtTestApplication() {
    return testApplication();
}

#pragma once

#include <QString>

// Wording of the main window's loading view: while the profiles load, and after a load that did
// not succeed.
struct LoadingViewTexts {
    QString title;
    QString detail;
    bool showsProgress;

    static LoadingViewTexts forBusy(bool busy);
};

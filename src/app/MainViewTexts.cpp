/*
 * Picks the loading view's wording from one flag: busy gives the progress texts, idle the retry
 * texts without progress.
 */
#include "app/MainViewTexts.h"

LoadingViewTexts LoadingViewTexts::forBusy(bool busy) {
    if (busy) {
        return {QStringLiteral("Loading Personal Profiles…"), QStringLiteral("Restoring your active setup."),
                true};
    }
    return {QStringLiteral("Personal Profiles Unavailable"),
            QStringLiteral("Retry loading to continue. Your saved profiles have been preserved."), false};
}

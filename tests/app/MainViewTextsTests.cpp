/*
 * Checks both states of the loading view's texts: busy shows progress with its wording, and not
 * busy means a failed load, which hides progress and tells the user that retrying loses no
 * profiles.
 */
#include <gtest/gtest.h>

#include "app/MainViewTexts.h"

TEST(LoadingViewTexts, BusyLoadsWithProgressAndAFailedLoadOffersRetry) {
    const auto loading = LoadingViewTexts::forBusy(true);
    EXPECT_EQ(loading.title, "Loading Personal Profiles…");
    EXPECT_EQ(loading.detail, "Restoring your active setup.");
    EXPECT_TRUE(loading.showsProgress);
    const auto failed = LoadingViewTexts::forBusy(false);
    EXPECT_EQ(failed.title, "Personal Profiles Unavailable");
    EXPECT_EQ(failed.detail, "Retry loading to continue. Your saved profiles have been preserved.");
    EXPECT_FALSE(failed.showsProgress);
}

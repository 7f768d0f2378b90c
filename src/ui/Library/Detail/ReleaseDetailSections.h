#pragma once

#include <QWidget>
#include <functional>

#include "library/SoftwareLibraryAsset.h"
#include "library/SoftwareLibraryRelease.h"
#include "library/SoftwareLibraryTitle.h"

// Sections of the release detail that other views supply: the artwork tile, the manuals list and the
// release facts (shown inside "Edition & source details"), and what reading a manual does. A factory
// may return null (the section then takes no space); an empty one leaves its section out.
struct ReleaseDetailSections {
    using Section = std::function<QWidget*(const library::SoftwareLibraryRelease& release,
                                           const library::SoftwareLibraryTitle& title, QWidget* parent)>;

    Section artwork;
    Section manuals;
    Section facts;
    std::function<void(const library::SoftwareLibraryAsset& asset)> readManual;
};

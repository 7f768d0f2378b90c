#pragma once

#include "library/SoftwareLibraryRelease.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

// The small view state that the library window's parts share, owned by the root view and living as
// long as it: which sheet or popover is open and which installed release awaits the removal
// confirmation. Every new window starts with nothing open and the advanced filters folded.
class LibraryViewState final : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    bool showManual() const { return showManual_; }
    bool showFilters() const { return showFilters_; }
    bool showAdvancedFilters() const { return showAdvancedFilters_; }
    const std::optional<library::SoftwareLibraryRelease>& removingRelease() const { return removingRelease_; }
    // The widget the filters popover opens beside (the browser's "Filter and sort" button).
    QWidget* filtersAnchor() const { return filtersAnchor_; }

    // The detail pane's manual button; the manual sheet's "Done".
    void setShowManual(bool shown);
    // The browser's "Filter and sort" button opens the popover beside `anchor`.
    void openFilters(QWidget* anchor);
    void setShowFilters(bool shown);
    void setShowAdvancedFilters(bool expanded);
    // The installation card's remove button; none withdraws the confirmation.
    void setRemovingRelease(std::optional<library::SoftwareLibraryRelease> release);

  signals:
    void changed();

  private:
    bool showManual_ = false;
    bool showFilters_ = false;
    bool showAdvancedFilters_ = false;
    std::optional<library::SoftwareLibraryRelease> removingRelease_;
    QPointer<QWidget> filtersAnchor_;
};

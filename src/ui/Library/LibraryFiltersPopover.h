#pragma once

#include <QFrame>

class LibraryViewState;
class QComboBox;
class QFormLayout;
class QToolButton;
class QWidget;

namespace library {
class SoftwareLibraryModel;
}

// The filters and sort popover: a form of pickers, each bound to one field of the browse query, with
// the rarer hardware filters in a folding "Advanced Filters" group. A choice takes effect at once (the
// whole query is read, one field changed and the query written back). 370 wide, 340 high, or 460 while
// the advanced group is open; its content scrolls when taller.
class LibraryFiltersPopover final : public QFrame {
    Q_OBJECT
  public:
    LibraryFiltersPopover(library::SoftwareLibraryModel& model, LibraryViewState& state,
                          QWidget* parent = nullptr);

    // Shows the query's values and the catalog's option lists.
    void refresh();

  private:
    QComboBox* picker(const QString& name);
    void fill(QComboBox* box, const auto& options, const std::string& selected);

    library::SoftwareLibraryModel& model_;
    LibraryViewState& state_;
    QComboBox* type_;
    QComboBox* system_;
    QComboBox* environment_;
    QComboBox* evidence_;
    QComboBox* sort_;
    QComboBox* processor_;
    QComboBox* hardware_;
    QComboBox* hardwareUse_;
    QComboBox* display_;
    QWidget* useRow_;
    QWidget* useLabel_;
    QToolButton* advancedToggle_;
    QWidget* advanced_;
    bool filling_ = false;
};

#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace library {
class SoftwareLibraryModel;
}

// The strip across the top of the library window: the title and the search box. The field shows the
// query's text; every edit becomes one setSearchText call, and the clear button (shown while there is
// text) sets it to the empty text.
class LibraryHeader final : public QWidget {
    Q_OBJECT
  public:
    LibraryHeader(library::SoftwareLibraryModel& model, QWidget* parent = nullptr);

    // Shows the model's query text (leaving the field alone when it already holds it).
    void refresh();

  private:
    library::SoftwareLibraryModel& model_;
    QLineEdit* field_;
    QToolButton* clear_;
};

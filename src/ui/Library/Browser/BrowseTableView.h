#pragma once

#include <QTableView>
#include <optional>
#include <string>

class LibraryBrowseRowsModel;

// The table: one row per title with the columns "Title" (the name and, for a personal title, the
// personal badge), "Format" and "Size"; single selection. Rows are created by the view on demand.
class BrowseTableView : public QTableView {
    Q_OBJECT
  public:
    explicit BrowseTableView(LibraryBrowseRowsModel* rows, QWidget* parent = nullptr);

    // Shows the selection without reporting it back.
    void showSelection(const std::optional<std::string>& id);

  signals:
    // The user selected a row (an empty id: the selection was cleared).
    void picked(std::optional<std::string> id);

  protected:
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    void applyRowHeight();

    LibraryBrowseRowsModel* rows_;
    bool showing_ = false;
};

#pragma once

#include <QTableView>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LibraryBrowseRowsModel;

// The table: one row per title with the columns "Title" (the name, in two lines when one does not hold
// it, and, for a personal title, the personal badge), "Format" and "Size"; single selection. Rows are
// created by the view on demand.
class BrowseTableView : public QTableView {
    Q_OBJECT
  public:
    explicit BrowseTableView(LibraryBrowseRowsModel* rows, QWidget* parent = nullptr);

    // Shows the selection without reporting it back.
    void showSelection(const std::optional<std::string>& id);
    // How many lines the name of a row takes in the title column now: 1, or 2 when it does not fit one.
    int titleLines(int row) const;

  signals:
    // The user selected a row (an empty id: the selection was cleared).
    void picked(std::optional<std::string> id);

  protected:
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    void applyRowHeight();
    void scheduleRowHeights();
    // Measures every name's lines on a worker, then sets the rows' heights from them.
    void applyRowHeights();
    void setRowHeights(const std::vector<std::uint8_t>& lines);

    LibraryBrowseRowsModel* rows_;
    bool showing_ = false;
    bool heightsPending_ = false;
    // Counts the changes that call for measuring again: lines measured before the last are dropped.
    int measuring_ = 0;
};

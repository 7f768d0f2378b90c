#pragma once

#include <QAbstractTableModel>
#include <memory>
#include <vector>

#include "library/LibraryBrowseRow.h"

// The browse rows as an item model, shared by the shelf and the table: one row per title, with the
// columns "Title", "Format" and "Size". It is reset only when the rows really change. It holds the
// library model's rows themselves (a shared value that is never changed), not a copy.
class LibraryBrowseRowsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { title, format, size, columnCount_ };
    enum Role { idRole = Qt::UserRole + 1, personalRole };

    explicit LibraryBrowseRowsModel(QObject* parent = nullptr);

    using SharedRows = std::shared_ptr<const std::vector<library::LibraryBrowseRow>>;

    // Shows the model's rows; nothing happens when they are the ones shown already (the same value,
    // or rows with the same titles and releases). Rows it stops showing are freed on a worker.
    void setRows(SharedRows rows);
    const std::vector<library::LibraryBrowseRow>& rows() const { return *rows_; }
    // The rows shown, as the shared value.
    const SharedRows& sharedRows() const { return rows_; }
    const library::LibraryBrowseRow& row(int index) const {
        return (*rows_)[static_cast<std::size_t>(index)];
    }
    // The index of the row with this id, or -1.
    int indexOf(const std::string& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    SharedRows rows_ = std::make_shared<const std::vector<library::LibraryBrowseRow>>();
};

/*
 * Serves a shared, immutable list of browse rows to Qt views. New rows are compared with the shown
 * ones first, and a model reset is signalled only when they differ, because a reset makes views
 * drop their selection and measure again. Cell texts are built on request from the row, and the
 * replaced list is handed to a worker to be freed.
 */
#include "ui/Library/Browser/LibraryBrowseRowsModel.h"

#include "platform/OffThread.h"
#include "ui/Kit/ItemIdentifier.h"
#include "ui/Library/Browser/LibraryBrowserPresenter.h"

namespace {

// Order matters: the same titles in another order count as different. Ids, names and matching
// releases are compared pairwise, after the sizes, so b[i] is always in range.
bool sameRows(const std::vector<library::LibraryBrowseRow>& a,
              const std::vector<library::LibraryBrowseRow>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].id() != b[i].id() || a[i].name() != b[i].name() ||
            a[i].matchingReleases() != b[i].matchingReleases()) {
            return false;
        }
    }
    return true;
}

} // namespace

LibraryBrowseRowsModel::LibraryBrowseRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

void LibraryBrowseRowsModel::setRows(SharedRows rows) {
    // A null list becomes an empty one, so rows_ is never null and the other methods can
    // dereference it unchecked.
    if (!rows) {
        rows = std::make_shared<const std::vector<library::LibraryBrowseRow>>();
    }
    if (rows == rows_) {
        return;
    }
    if (sameRows(*rows, *rows_)) {
        // The same list from a new pass: keep one value, so the model's older rows are not held here.
        std::swap(rows_, rows);
        platform::releaseOffThread(platform::WorkPool::compute(), std::move(rows));
        return;
    }
    beginResetModel();
    // The swap has to sit between the begin and end calls, so views never see new rows without a
    // reset. Afterwards `rows` holds the old list, which is released below.
    std::swap(rows_, rows);
    endResetModel();
    platform::releaseOffThread(platform::WorkPool::compute(), std::move(rows));
}

int LibraryBrowseRowsModel::indexOf(const std::string& id) const {
    // A linear scan; with duplicate ids the first row wins.
    for (std::size_t i = 0; i < rows_->size(); ++i) {
        if ((*rows_)[i].id() == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int LibraryBrowseRowsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_->size());
}

int LibraryBrowseRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QVariant LibraryBrowseRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const library::LibraryBrowseRow& shown = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case title:
            return QString::fromStdString(shown.name());
        case format:
            return QString::fromStdString(shown.formats());
        case size:
            return QString::fromStdString(shown.size());
        default:
            return {};
        }
    case Qt::AccessibleTextRole:
        if (index.column() == title) {
            return libraryBrowser::tableTitleAccessibleLabel(shown);
        }
        // Other columns are read out as they are displayed.
        return data(index, Qt::DisplayRole);
    case itemIdentifierRole:
        return index.column() == title
                   ? QVariant(QStringLiteral("library-table-title-") + QString::fromStdString(shown.id()))
                   : QVariant();
    case Qt::ToolTipRole:
        return index.column() == title ? QVariant(QString::fromStdString(shown.name())) : QVariant();
    case idRole:
        return QString::fromStdString(shown.id());
    case personalRole:
        return shown.isPersonal();
    default:
        return {};
    }
}

QVariant LibraryBrowseRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case title:
        return QStringLiteral("Title");
    case format:
        return QStringLiteral("Format");
    case size:
        return QStringLiteral("Size");
    default:
        return {};
    }
}

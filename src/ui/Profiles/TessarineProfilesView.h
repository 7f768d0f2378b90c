#pragma once

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

#include "profiles/TessarineProfile.h"
#include "ui/Kit/ViewContext.h"

class ElidedLabel;
class QLabel;
class QListWidget;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class SymbolLabel;
class TessarineButton;
class TessarineProfileNameSheet;
class TessarineWorkspaceModel;

// The profiles sheet's content: the profile list, the details of the selected profile and the
// actions (new, rename, delete, use). A view over the workspace model: it reads the model's state,
// busy flag, error and active name, and calls its profile operations; it changes no settings itself.
// The main window puts it in a window-modal dialog with its "Done" button.
class TessarineProfilesView : public QWidget {
    Q_OBJECT

  public:
    TessarineProfilesView(const ViewContext& context, TessarineWorkspaceModel& model,
                          QWidget* parent = nullptr);

    std::optional<QUuid> selection() const { return selection_; }
    void select(const std::optional<QUuid>& id);
    // The name sheet while one is open.
    TessarineProfileNameSheet* nameSheet() const;

    void newProfile();
    void renameSelected();
    void deleteSelected();
    void useSelected();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    const TessarineProfile* selected() const;
    QList<QUuid> profileIDs() const;
    void modelChanged();
    void rebuildList();
    void markCurrentRow();
    void fitRows();
    void rebuildDetails();
    void refresh();
    void fitErrorHeight();
    void openNameSheet(std::optional<TessarineProfile> profile);
    QWidget* details(const TessarineProfile& profile) const;
    QWidget* diskReferences(const QList<TessarineProfileSettings::DiskReference>& disks,
                            const QString& label) const;

    ViewContext context_;
    TessarineWorkspaceModel& model_;
    std::optional<QUuid> selection_;
    QList<QUuid> shownIDs_;
    bool updatingList_ = false;
    QPointer<TessarineProfileNameSheet> nameSheet_;

    TessarineButton* new_;
    QListWidget* list_;
    QScrollArea* detailsArea_;
    QWidget* errorRow_;
    QScrollArea* errorScroll_;
    QLabel* errorText_;
    QProgressBar* progress_;
    ElidedLabel* active_;
    TessarineButton* rename_;
    TessarineButton* delete_;
    TessarineButton* use_;
};

#pragma once

#include <QUrl>
#include <QWidget>

#include "library/SoftwareLibraryRelease.h"
#include "library/SoftwareLibraryTitle.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Library/Detail/ReleaseDetailSections.h"

class InstallationCard;
class QLabel;
class QPushButton;
class QToolButton;
class SymbolLabel;

namespace library {
class SoftwareLibraryModel;
}

// The column of sections for one release of one title, in the detail pane's order: title and favorite,
// the choice-saving error, artwork, badges, the manual button, the edition, video badges, the
// installation and setup cards, project links, compatibility notes, manuals, "Edition & source
// details", the foot links and the closing note. It keeps no library state: what can change while it
// is shown (favorite, save error, the installation card) is read again by refresh, which its pane
// calls after the model or the choices change.
class ReleaseDetailView : public QWidget {
    Q_OBJECT
  public:
    ReleaseDetailView(const ViewContext& context, library::SoftwareLibraryModel& model,
                      library::SoftwareLibraryTitle title, library::SoftwareLibraryRelease release,
                      const ReleaseDetailSections& sections, QWidget* parent = nullptr);

    const library::SoftwareLibraryRelease& release() const { return release_; }
    const library::SoftwareLibraryTitle& title() const { return title_; }
    void refresh();

  signals:
    void removeRequested(const library::SoftwareLibraryRelease& release);

  private:
    QWidget* titleRow();
    QWidget* edition();
    QWidget* projectBadge(const QString& author);
    QPushButton* webLink(const QString& text, const QString& symbol, const QUrl& url, const QString& name);

    ViewContext context_;
    library::SoftwareLibraryModel& model_;
    library::SoftwareLibraryTitle title_;
    library::SoftwareLibraryRelease release_;
    QToolButton* favorite_ = nullptr;
    SymbolLabel* saveError_ = nullptr;
    InstallationCard* installation_ = nullptr;
};

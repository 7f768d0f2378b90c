#include "ui/Library/Detail/ReleaseDetailPane.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QToolButton>

#include "library/LibraryArtworkRules.h"
#include "library/SoftwareLibraryModel.h"
#include "ui/Kit/DisclosureGroup.h"
#include "ui/Kit/TessarineEmptyState.h"
#include "ui/Library/Browser/SoftwareLibraryArtworkView.h"
#include "ui/Library/Detail/DetailIdentifiers.h"
#include "ui/Library/Detail/ReleaseDetailView.h"
#include "ui/Library/Detail/ReleaseHeadingPresenter.h"
#include "ui/Library/Detail/StartingMediaPresentation.h"
#include "ui/Library/Manual/ReleaseManualsView.h"

ReleaseDetailPane::ReleaseDetailPane(const ViewContext& context, library::SoftwareLibraryModel& model,
                                     QWidget* parent)
    : QWidget(parent), context_(context), model_(model), stack_(new QStackedLayout(this)),
      placeholder_(new TessarineEmptyState(QStringLiteral("book.closed"),
                                           releaseDetail::text::placeholderTitle(),
                                           releaseDetail::text::placeholderDetail(), this)),
      startingMedia_(new StartingMediaPresentation(model, this)) {
    setMinimumWidth(320);
    // The manuals list and the release facts are the manual reader's; reading a manual opens it in the
    // library's manual model and asks the window for the reader sheet.
    const auto read = [this](const library::SoftwareLibraryAsset& asset) {
        readManual(model_, asset, [this] { emit manualRequested(); });
    };
    sections_.readManual = read;
    // The release's artwork: its first asset with a displayable thumbnail, fetched through the
    // companion access pinned to the catalog on display.
    sections_.artwork = [this](const library::SoftwareLibraryRelease& release,
                               const library::SoftwareLibraryTitle& title, QWidget* parent) -> QWidget* {
        auto* tile = new SoftwareLibraryArtworkView(parent);
        tile->setFixedHeight(200);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto source = std::make_shared<ArtworkSource>();
        source->companion = model_.presentationCompanionAccess();
        source->cacheDirectory = model_.artworkDirectory();
        std::optional<library::SoftwareLibraryAsset> shown;
        for (const library::SoftwareLibraryAsset& asset : release.assets) {
            if (library::artwork_rules::canDisplay(asset, release.downloadHost)) {
                shown = asset;
                break;
            }
        }
        tile->setArtwork(
            source, shown,
            QString::fromStdString(library::LibraryBrowseQuery::type(release, title.releases())));
        return tile;
    };
    sections_.manuals = [this, read](const library::SoftwareLibraryRelease& release,
                                     const library::SoftwareLibraryTitle&, QWidget* parent) -> QWidget* {
        return new ReleaseManualsView(release, context_, read, parent);
    };
    sections_.facts = [this](const library::SoftwareLibraryRelease& release,
                             const library::SoftwareLibraryTitle& title, QWidget* parent) -> QWidget* {
        return new ReleaseFactsView(release, title, context_, parent);
    };
    placeholder_->setObjectName(detailId::placeholder);
    stack_->addWidget(placeholder_);
    refresh();
}

void ReleaseDetailPane::setSections(ReleaseDetailSections sections) {
    sections_ = std::move(sections);
    if (detail_) {
        const library::SoftwareLibraryTitle title = detail_->title();
        const library::SoftwareLibraryRelease release = detail_->release();
        rebuild(title, release);
    }
}

void ReleaseDetailPane::refresh() {
    startingMedia_->refresh();
    const library::LibraryBrowseRow* row = model_.selectedRow();
    const library::SoftwareLibraryRelease* release = model_.selectedRelease();
    if (!row || !release) {
        stack_->setCurrentWidget(placeholder_);
        if (scroll_) {
            scroll_->deleteLater();
            scroll_ = nullptr;
            detail_ = nullptr;
        }
        return;
    }
    // Another release, new catalog values for the same one, or another catalog revision (which pins the
    // artwork's requests) build the column anew.
    const std::optional<CompanionCatalogRevision>& revision = model_.companionCatalogRevision();
    if (!detail_ || detail_->release() != *release || !(detail_->title() == row->title()) ||
        revision != shownRevision_) {
        shownRevision_ = revision;
        rebuild(row->title(), *release);
    } else {
        detail_->refresh();
    }
}

void ReleaseDetailPane::rebuild(const library::SoftwareLibraryTitle& title,
                                const library::SoftwareLibraryRelease& release) {
    // The same release keeps its scroll position; another one starts at the top.
    // The same release also keeps its groups ("Edition & source details", "File identity") as the user
    // left them: a new catalog revision rebuilds the column but is no reason to fold them again.
    const bool sameRelease = detail_ && detail_->release().id == release.id;
    const int position = sameRelease && scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    QSet<QString> expanded;
    if (sameRelease) {
        for (const DisclosureGroup* group : detail_->findChildren<DisclosureGroup*>()) {
            if (group->isExpanded()) {
                expanded.insert(group->titleButton()->accessibleName());
            }
        }
    }
    if (scroll_) {
        stack_->removeWidget(scroll_);
        scroll_->deleteLater();
    }
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(detailId::scroll);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    detail_ = new ReleaseDetailView(context_, model_, title, release, sections_);
    connect(detail_, &ReleaseDetailView::removeRequested, this, &ReleaseDetailPane::removeRequested);
    for (DisclosureGroup* group : detail_->findChildren<DisclosureGroup*>()) {
        if (expanded.contains(group->titleButton()->accessibleName())) {
            group->setExpanded(true);
        }
    }
    scroll_->setWidget(detail_);
    stack_->addWidget(scroll_);
    stack_->setCurrentWidget(scroll_);
    scroll_->verticalScrollBar()->setValue(position);
}

/*
 * Builds the column of widgets that presents one release of a title, and keeps its changing parts
 * current. The constructor adds the rows from top to bottom, leaving out those that the release or
 * the supplied sections do not call for. It works from its own copies of the title and release, so
 * showing different values takes a new view, which ReleaseDetailPane creates. After construction,
 * refresh() updates just the favorite button, the save error and the installation card. Clicks go
 * to the model, the supplied read action or the browser, and removal requests are passed up as a
 * signal.
 */
#include "ui/Library/Detail/ReleaseDetailView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "library/SoftwareLibraryModel.h"
#include "platform/Prompts.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/DisclosureGroup.h"
#include "ui/Kit/ItemIdentifier.h"
#include "ui/Kit/LinkButton.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Library/Detail/DetailIdentifiers.h"
#include "ui/Library/Detail/DetailStyle.h"
#include "ui/Library/Detail/InstallationCard.h"
#include "ui/Library/Detail/ReleaseHeadingPresenter.h"
#include "ui/Library/Detail/SetupCard.h"
#include "ui/Library/Detail/VideoBadgeRow.h"

using detailStyle::Text;

namespace {
QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The favorite heart's pink.
QColor pink() {
    return QColor(255, 45, 85);
}

// A vertical stack without margins.
QVBoxLayout* stackOf(QWidget* widget, int spacing) {
    // Constructing the layout with the widget also installs it there, so callers only have to add
    // rows to the returned stack.
    auto* stack = new QVBoxLayout(widget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return stack;
}
} // namespace

ReleaseDetailView::ReleaseDetailView(const ViewContext& context, library::SoftwareLibraryModel& model,
                                     library::SoftwareLibraryTitle title,
                                     library::SoftwareLibraryRelease release,
                                     const ReleaseDetailSections& sections, QWidget* parent)
    : QWidget(parent), context_(context), model_(model), title_(std::move(title)),
      release_(std::move(release)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(18);
    // Accepts null so that a section factory's result can be passed straight in; adding a null
    // widget to a Qt layout logs a warning.
    const auto add = [column](QWidget* row) {
        if (row) {
            column->addWidget(row);
        }
    };
    // The title and release parameters were moved into the members, so from here on only title_
    // and release_ hold the values. The owned game is read once and decides both the project badge
    // and the project links further down, so the two appear together.
    const std::optional<library::SoftwareLibraryOwnedGame> owned = release_.ownedGame();

    // 1-2. Title row and the choice-saving error.
    add(titleRow());
    // Created without text and kept in the column permanently. refresh() shows or hides it, and a
    // hidden widget takes no space in the layout.
    saveError_ =
        detailStyle::symbolLabel(QString(), QStringLiteral("exclamationmark.triangle"), Text::callout, this);
    saveError_->setObjectName(detailId::saveError);
    detailStyle::tint(saveError_, TessarinePalette::amber());
    add(saveError_);

    // 3. Artwork.
    if (sections.artwork) {
        add(sections.artwork(release_, title_, this));
    }

    // 4-6. Badges.
    if (release_.isPersonal()) {
        SymbolLabel* badge = detailStyle::symbolLabel(releaseDetail::text::personalBadge(),
                                                      QStringLiteral("lock.fill"), Text::headline, this);
        badge->setObjectName(detailId::personal);
        add(badge);
    }
    if (release_.isDirectSubmission()) {
        auto* creator = new QWidget(this);
        creator->setObjectName(detailId::creator);
        QVBoxLayout* lines = stackOf(creator, 4);
        lines->addWidget(detailStyle::symbolLabel(releaseDetail::text::creatorBadge(),
                                                  QStringLiteral("person.crop.square"), Text::headline,
                                                  creator));
        // The byline is optional, so the badge may stand alone in its stack.
        if (const auto byline = releaseDetail::creatorByline(release_)) {
            lines->addWidget(detailStyle::label(*byline, Text::callout, false, creator));
        }
        add(creator);
    }
    if (owned) {
        add(projectBadge(qt(owned->author)));
    }

    // 7. Manual button.
    if (const auto manual = release_.primaryManualAsset()) {
        auto* read =
            new TessarineButton(releaseDetail::manualButtonLabel(*manual), QStringLiteral("book"), this);
        read->setObjectName(detailId::readManual);
        read->setAccessibleName(read->text());
        read->setWrapsLabel(true);
        // The action and the asset are captured by value because sections is only borrowed by the
        // constructor and manual is local to this block; both may be gone when the click arrives.
        // With no action supplied, the button still appears but a click does nothing.
        connect(read, &QPushButton::clicked, this, [readManual = sections.readManual, asset = *manual] {
            if (readManual) {
                readManual(asset);
            }
        });
        add(read);
    }

    // 8. Edition.
    add(edition());

    // 9. Video badges.
    QStringList badges;
    // Collected before any widget is made, so a release without badges adds no empty row and no
    // extra spacing.
    for (const std::string& badge : release_.videoBadges()) {
        badges << qt(badge);
    }
    if (!badges.isEmpty()) {
        add(new VideoBadgeRow(badges, this));
    }

    // 10-11. Installation and setup cards.
    installation_ = new InstallationCard(context_, model_, release_, this);
    // Signal connected to signal: the request passes through unchanged, and ReleaseDetailPane
    // forwards it again to its own listeners.
    connect(installation_, &InstallationCard::removeRequested, this, &ReleaseDetailView::removeRequested);
    add(installation_);
    // Asked once and used twice: the setup card receives it, and it suppresses the closing note at
    // the foot of the column.
    const bool diskSet = model_.installations().insertsCompanionDiskSet(release_);
    add(new SetupCard(release_, model_.isDiskCompanion(), diskSet, this));

    // 12. Project links.
    if (owned) {
        auto* links = new QWidget(this);
        QVBoxLayout* rows = stackOf(links, 8);
        rows->addWidget(webLink(releaseDetail::text::onlineManual(), QStringLiteral("book.pages"),
                                owned->onlineManualURL, detailId::onlineManual));
        rows->addWidget(webLink(releaseDetail::text::visitProject(), QStringLiteral("arrow.up.right.square"),
                                owned->projectURL, detailId::visitProject));
        add(links);
    }

    // 13. Compatibility notes.
    if (const auto notes = releaseDetail::compatibilityText(release_.setup)) {
        auto* group = new QWidget(this);
        QVBoxLayout* rows = stackOf(group, 8);
        rows->addWidget(detailStyle::symbolLabel(releaseDetail::text::compatibilityHeader(),
                                                 QStringLiteral("info.circle"), Text::headline, group));
        QLabel* text = detailStyle::selectable(*notes, Text::callout, false, group);
        text->setObjectName(detailId::compatibilityNotes);
        rows->addWidget(text);
        add(group);
    }

    // 14. Manuals list.
    if (sections.manuals) {
        add(sections.manuals(release_, title_, this));
    }

    // 15. Edition & source details: the release facts, collapsed at first.
    if (sections.facts) {
        // Built without a parent because the widget becomes the content of the group, not a row of
        // this view. Testing the result first avoids a heading that opens onto nothing. When
        // ReleaseDetailPane rebuilds the same release, it finds such groups by the accessible name
        // of their title button and opens again those that were open.
        if (QWidget* facts = sections.facts(release_, title_, nullptr)) {
            auto* details = new DisclosureGroup(releaseDetail::text::detailsGroup(), facts, 10, this);
            details->setObjectName(detailId::details);
            detailStyle::apply(details->titleButton(), Text::callout);
            add(details);
        }
    }

    // 16-18. Foot links.
    if (release_.isArchive()) {
        add(webLink(releaseDetail::text::archiveLink(), QStringLiteral("arrow.up.right.square"),
                    releaseDetail::archiveFolderURL(release_.sourceURL), detailId::archiveLink));
    }
    if (release_.isDirectSubmission()) {
        add(webLink(releaseDetail::text::visitProject(), QString(),
                    releaseDetail::submissionProjectURL(release_), detailId::submissionLink));
    }
    if (release_.isPublishedDiagnostic()) {
        // Being a published diagnostic is not enough for the link; without a notes address the row
        // is left out.
        if (const auto notesURL = releaseDetail::releaseNotesURL(release_)) {
            add(webLink(releaseDetail::text::releaseNotes(), QString(), *notesURL, detailId::releaseNotes));
        }
    }

    // 19. Closing note.
    if (!diskSet) {
        QLabel* note = detailStyle::label(releaseDetail::text::closingNote(), Text::caption, true, this);
        note->setObjectName(detailId::closingNote);
        add(note);
    }
    // The rows keep to the top when the column is taller than they are. (An alignment of the whole
    // stack would size it by its one-line hint and cut wrapped texts short.)
    column->addStretch(1);
    // Must stay after the rows are built, since refresh() uses favorite_, saveError_ and
    // installation_ without null checks. The heart's icon is made with a particular color, so it
    // has to be made again when the appearance changes. The direct call that follows gives the
    // heart its first icon and settles whether the error row is visible.
    followAppearance(this, [this] { refresh(); });
    refresh();
}

// Besides returning the row, this sets favorite_, so it has to run before the first refresh().
QWidget* ReleaseDetailView::titleRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* name = detailStyle::selectable(qt(title_.name()), Text::title2, false, row);
    // Styles the label a second time to add the demi-bold weight, which the call above is not
    // given.
    detailStyle::apply(name, Text::title2, false, QFont::DemiBold);
    name->setObjectName(detailId::title);
    // The stretch of 1 gives the name all the spare width, while the heart keeps its own size. Top
    // alignment keeps the heart level with the first line if the name takes several.
    layout->addWidget(name, 1, Qt::AlignTop);
    favorite_ = new QToolButton(row);
    favorite_->setObjectName(detailId::favorite);
    favorite_->setAutoRaise(true);
    favorite_->setIconSize(QSize(22, 22));
    favorite_->setCursor(Qt::PointingHandCursor);
    // Favorites are stored by title id, so switching between editions of a title does not change
    // the heart. The click only changes the model; the icon follows when refresh() next reads
    // isFavorite.
    connect(favorite_, &QToolButton::clicked, this, [this] { model_.state().toggleFavorite(title_.id()); });
    layout->addWidget(favorite_, 0, Qt::AlignTop);
    return row;
}

QWidget* ReleaseDetailView::edition() {
    // Without a picker the row is just a media label, and nothing in it needs connecting to the
    // model.
    if (!releaseDetail::showsEditionPicker(title_)) {
        SymbolLabel* media = detailStyle::symbolLabel(
            qt(release_.mediaLabel()), releaseDetail::mediaIcon(release_.mediaType), Text::callout, this);
        media->setSecondaryStyle(true);
        media->setObjectName(detailId::mediaLabel);
        return media;
    }
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* caption = detailStyle::label(releaseDetail::text::pickerTitle(), Text::callout, false, row);
    caption->setWordWrap(false);
    layout->addWidget(caption);
    auto* picker = new QComboBox(row);
    picker->setObjectName(detailId::releasePicker);
    picker->setAccessibleName(releaseDetail::text::pickerTitle());
    detailStyle::apply(picker, Text::callout);
    for (const releaseDetail::EditionChoice& choice : releaseDetail::editionChoices(title_)) {
        // The release id travels with the item as its data, so the click handler does not depend
        // on the label's wording or the order of the choices.
        picker->addItem(choice.label, qt(choice.releaseID));
        picker->setItemData(picker->count() - 1, choice.identifier, itemIdentifierRole);
        // The combo box selects its first item by itself when it is filled, so the first choice
        // stays selected if no id matches.
        if (choice.releaseID == release_.id) {
            picker->setCurrentIndex(picker->count() - 1);
        }
    }
    // The activated signal comes only from the user, so setting the index while filling the list
    // does not choose a release. It also fires when the current entry is picked again, which is
    // why the id is compared before the model is called.
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        const std::string chosen = picker->itemData(index).toString().toStdString();
        if (chosen != release_.id) {
            // If this leads ReleaseDetailPane to rebuild its column, this view and the picker are
            // replaced. The pane removes the old column with deleteLater, so both still exist
            // while this handler returns.
            model_.chooseRelease(chosen);
        }
    });
    layout->addWidget(picker, 1);
    return row;
}

QWidget* ReleaseDetailView::projectBadge(const QString& author) {
    auto* badge = new QWidget(this);
    QVBoxLayout* lines = stackOf(badge, 4);
    SymbolLabel* exclusive = detailStyle::symbolLabel(releaseDetail::text::exclusiveBadge(),
                                                      QStringLiteral("sparkles"), Text::headline, badge);
    exclusive->setObjectName(detailId::exclusive);
    lines->addWidget(exclusive);
    lines->addWidget(detailStyle::label(QStringLiteral("By ") + author, Text::callout, false, badge));
    lines->addWidget(detailStyle::label(releaseDetail::text::collectionNote(), Text::caption, true, badge));
    return badge;
}

QPushButton* ReleaseDetailView::webLink(const QString& text, const QString& symbol, const QUrl& url,
                                        const QString& name) {
    // The address is captured by value, since callers pass temporaries. The window is looked up at
    // the click, not here: ReleaseDetailPane creates this view without a parent and places it in a
    // scroll area afterwards, so at this point window() would return the view itself.
    QPushButton* link = makeLinkButton(text, symbol, TextRole::callout, this);
    link->setAccessibleName(text);
    link->setObjectName(name);
    // Lets the user see the destination before clicking; toDisplayString leaves out a password.
    link->setToolTip(url.toDisplayString());
    // Only web addresses go to the browser; anything else the catalog might carry is refused there.
    connect(link, &QPushButton::clicked, this,
            [this, url] { platform::openWebLink(context_.prompts(), url, window()); });
    return link;
}

// Runs at the end of construction, on appearance changes and whenever ReleaseDetailPane keeps the
// existing column. It may be repeated freely because it only copies the model's current values
// into existing widgets.
void ReleaseDetailView::refresh() {
    const bool favorite = model_.state().isFavorite(title_.id());
    favorite_->setIcon(TessarineSymbols::icon(releaseDetail::favoriteSymbol(favorite),
                                              favorite ? pink() : TessarinePalette::secondary()));
    favorite_->setToolTip(releaseDetail::favoriteHelp(qt(title_.name()), favorite));
    favorite_->setAccessibleName(releaseDetail::favoriteAccessibleName(favorite));
    // Without an error the row is hidden and its text emptied, so an earlier message does not
    // linger in the label.
    const std::optional<QString>& saveError = model_.state().saveError();
    saveError_->setVisible(saveError.has_value());
    saveError_->setText(saveError.value_or(QString()));
    // The card is refreshed unconditionally because it reads the model for itself; this view does
    // not track whether an installation has moved on.
    installation_->refresh();
}

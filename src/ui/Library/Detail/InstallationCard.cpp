/*
 * Shows one release's installation as a single stack of rows, all created once and then shown,
 * hidden and relabelled to suit the current state. The buttons send play, install and cancel to
 * the model's installations, while removal is only signalled to the owner. No click handler
 * updates the rows itself: refresh() reads the state afresh from the model and has to run after
 * the model changes for the card to follow.
 */
#include "ui/Library/Detail/InstallationCard.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "library/SoftwareLibraryModel.h"
#include "platform/Prompts.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Library/Detail/DetailIdentifiers.h"
#include "ui/Library/Detail/DetailStyle.h"

using detailStyle::Text;

namespace {
// The title serves as the accessible name too, so a button made with an empty title has none until
// refresh() supplies both.
TessarineButton* button(const QString& title, const QString& symbol, const QString& name, QWidget* parent) {
    auto* made = new TessarineButton(title, symbol, parent);
    made->setObjectName(name);
    made->setAccessibleName(title);
    made->setWrapsLabel(true); // a long label at a large text size takes lines of its own
    return made;
}
} // namespace

// Builds every row up front, leaving the texts that depend on state empty, and ends with a refresh
// that fills them and hides what does not apply. The model is held by reference and must outlive
// the card.
InstallationCard::InstallationCard(const ViewContext& context, library::SoftwareLibraryModel& model,
                                   library::SoftwareLibraryRelease release, QWidget* parent)
    : SecondaryCard(parent), context_(context), model_(model), release_(std::move(release)) {
    setObjectName(detailId::installationCard);
    QVBoxLayout* stack = contentLayout();

    // One status label: the stage while installing, "Installed" in green once installed.
    status_ = detailStyle::symbolLabel(QString(), QStringLiteral("arrow.down.circle"), Text::headline, this);
    status_->setObjectName(detailId::installStatus);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(detailId::installProgress);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(8);
    bytes_ = detailStyle::label(QString(), Text::caption, true, this);
    bytes_->setObjectName(detailId::installBytes);
    cancel_ = button(installationCard::cancelButton(), QString(), detailId::cancelInstall, this);
    cancel_->setRole(ButtonRole::cancel);
    // Takes no release: it cancels the installation the model has under way, and the button is
    // visible only while this card's state is installing.
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.installations().cancelInstallation(); });

    play_ = button(QString(), QStringLiteral("externaldrive"), detailId::play, this);
    play_->setFill(TessarinePalette::accentMuted());
    connect(play_, &QPushButton::clicked, this, [this] { model_.installations().play(release_); });
    ready_ = detailStyle::label(installationCard::readyText(), Text::callout, false, this);
    reveal_ = button(installationCard::revealButton(), QStringLiteral("folder"), detailId::reveal, this);
    connect(reveal_, &QPushButton::clicked, this, [this] { reveal(); });
    remove_ = button(installationCard::removeButton(), QString(), detailId::remove, this);
    // The card removes nothing itself; whoever receives the signal decides what follows, and the
    // rows stay as they are until the next refresh.
    connect(remove_, &QPushButton::clicked, this, [this] { emit removeRequested(release_); });
    personalNote_ = detailStyle::label(installationCard::personalNote(), Text::caption, true, this);
    personalNote_->setObjectName(detailId::personalNote);

    install_ = button(QString(), QStringLiteral("arrow.down.circle"), detailId::install, this);
    connect(install_, &QPushButton::clicked, this,
            [this] { model_.installations().install(release_, false); });
    download_ = detailStyle::label(QString(), Text::caption, true, this);
    download_->setObjectName(detailId::downloadSize);
    keeps_ = detailStyle::label(installationCard::keepsFilesText(), Text::caption, true, this);

    error_ =
        detailStyle::symbolLabel(QString(), QStringLiteral("exclamationmark.triangle"), Text::callout, this);
    error_->setObjectName(detailId::installError);
    // Lets the user copy the error message.
    error_->textLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // This colour is kept up to date by its own appearance hook, so refresh() leaves it alone.
    detailStyle::tint(error_, TessarinePalette::amber());

    // One stack that keeps the order of every state (installing: status, progress, bytes, Cancel;
    // installed: status, play, ready, reveal, remove; not installed: play, install, sizes); refresh()
    // shows the rows of the state on screen.
    for (QWidget* row :
         std::initializer_list<QWidget*>{status_, progress_, bytes_, cancel_, play_, ready_, reveal_, remove_,
                                         personalNote_, install_, download_, keeps_, error_}) {
        stack->addWidget(row);
    }
    // The status colour is chosen in refresh(), so an appearance change has to run it again;
    // otherwise the green tint would stay that of the old appearance.
    followAppearance(this, [this] { refresh(); });
    refresh();
}

// Takes one snapshot of the state and derives all the rows from it. Each row's visibility is set
// on every pass, whichever state came before, so nothing lingers when, for example, an
// installation finishes or is cancelled. It may be called repeatedly, as it creates no widgets.
void InstallationCard::refresh() {
    shown_ = InstallationCardState::from(InstallationCardState::Inputs::of(model_, release_));
    using Kind = InstallationCardState::Kind;
    const bool installing = shown_.kind == Kind::installing;
    const bool installed = shown_.kind == Kind::installed;
    const bool notInstalled = shown_.kind == Kind::notInstalled;

    status_->setVisible(installing || installed);
    if (installed) {
        status_->setText(installationCard::installedLabel());
        status_->setSymbol(QStringLiteral("checkmark.circle.fill"));
        status_->setColour(TessarinePalette::textTint(TessarinePalette::green()));
    } else {
        // Also runs when the release is not installed, where the label is hidden and the text goes
        // unseen.
        status_->setText(shown_.progressTitle);
        status_->setSymbol(QStringLiteral("arrow.down.circle"));
        // Drops the green left by an earlier installed state, so the label returns to its default
        // colour.
        status_->setColour(std::nullopt);
    }
    progress_->setVisible(installing);
    cancel_->setVisible(installing);
    if (installing) {
        if (shown_.progressValue) {
            progress_->setRange(0, 1000);
            // Maps a fraction onto thousandths and rounds to the nearest: 0.4256 gives 425.6, plus
            // 0.5 is 426.1, cut to 426. A fraction of 1 gives exactly 1000, the end of the range.
            progress_->setValue(static_cast<int>(*shown_.progressValue * 1000 + 0.5));
        } else {
            progress_->setRange(0, 0); // indeterminate
        }
    }
    // Independent of the bar's mode: the byte text appears whenever the state has one during
    // installation, even if no fraction is known.
    bytes_->setVisible(installing && shown_.bytesText.has_value());
    bytes_->setText(shown_.bytesText.value_or(QString()));

    ready_->setVisible(installed);
    reveal_->setVisible(installed);
    // Two separate conditions: the state can hide Remove altogether for an installed release, or
    // show it disabled.
    remove_->setVisible(installed && shown_.showsRemove);
    remove_->setEnabled(shown_.removeEnabled);
    personalNote_->setVisible(installed && shown_.showsPersonalNote);

    // Visibility comes from the state's own flag and not from its kind, so Play can stand above
    // Install on a release that is not installed.
    play_->setVisible(shown_.showsPlay);
    play_->setText(shown_.playLabel);
    play_->setAccessibleName(shown_.playLabel);
    play_->setEnabled(shown_.playEnabled);

    install_->setVisible(notInstalled);
    download_->setVisible(notInstalled);
    keeps_->setVisible(notInstalled);
    if (notInstalled) {
        install_->setText(shown_.installLabel);
        install_->setAccessibleName(shown_.installLabel);
        // The object name follows the state along with the label, so code that finds this button
        // by name must look for the current one.
        install_->setObjectName(shown_.installIdentifier);
        install_->setEnabled(shown_.installEnabled);
        download_->setText(shown_.downloadText);
    }

    // Not tied to a kind, so an error can show beneath the rows of any state.
    error_->setVisible(shown_.error.has_value());
    error_->setText(shown_.error.value_or(QString()));
}

// Looks the installation up at the moment of the click, because it may have gone since the last
// refresh; in that case nothing happens.
void InstallationCard::reveal() {
    const auto found = model_.state().installedReleases().find(release_.id);
    if (found == model_.state().installedReleases().end()) {
        return;
    }
    // Refers to the address inside the model's entry, so it is good only while that entry remains.
    const QUrl& sent = found->second.workingDirectory;
    if (const std::optional<QUrl> folder = installationCard::revealableFolder(sent)) {
        platform::openOrExplain(context_.prompts(), window(), *folder);
    } else {
        // The alert needs no follow-up, hence the empty handler for the chosen button.
        context_.prompts().alert(window(), installationCard::unrevealableAlert(sent), [](int) {});
    }
}

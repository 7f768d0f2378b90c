/*
 * Turns the library model's current answers about one release into the plain values an
 * installation card displays. Inputs::of reads the model into a snapshot, and
 * InstallationCardState::from derives the card's state from that snapshot alone. The state is
 * picked in a fixed order: installing, then installed, then not installed. The first two return
 * early, so fields belonging to later states keep their defaults. The functions below them supply
 * the card's wording, and decide whether a working folder may be opened and what alert to show if
 * not.
 */
#include "ui/Library/Detail/InstallationCardPresenter.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "library/LibraryByteCount.h"
#include "library/SoftwareLibraryModel.h"

namespace {
QString sizeText(std::int64_t bytes) {
    return QString::fromStdString(library::fileSizeText(bytes));
}
} // namespace

InstallationCardState::Inputs
InstallationCardState::Inputs::of(const library::SoftwareLibraryModel& model,
                                  const library::SoftwareLibraryRelease& release) {
    Inputs inputs;
    inputs.releaseID = release.id;
    inputs.hasDownloadURLs = !release.downloadURLs.empty();
    inputs.isPersonal = release.isPersonal();
    inputs.byteSize = release.byteSize;
    inputs.installingReleaseID = model.installations().installingReleaseID();
    inputs.progress = model.installations().installProgress();
    // Errors are looked up by release id, so a failure of another release does not appear on this
    // card. With no entry the optional stays empty, which from() also takes to mean that there is
    // nothing to retry.
    const auto error = model.installations().installationErrors().find(release.id);
    if (error != model.installations().installationErrors().end()) {
        inputs.error = error->second;
    }
    inputs.installed = model.state().installedReleases().count(release.id) > 0;
    inputs.launchBusy = model.installations().launchBusy();
    inputs.mediaChoiceOpen = model.installations().mediaChoice().has_value();
    inputs.recoveringInstallations = model.recoveringInstallations();
    inputs.canLaunch = model.installations().canLaunch();
    // Both labels are taken here because from() has no model to ask once it knows whether the
    // release is installed.
    inputs.installedLaunchLabel = model.installations().launchLabel(release, true);
    inputs.launchLabel = model.installations().launchLabel(release, false);
    return inputs;
}

InstallationCardState InstallationCardState::from(const Inputs& inputs) {
    InstallationCardState state;
    // Set before the early returns below, so that the error survives into whichever state is
    // chosen.
    state.error = inputs.error;
    // Busy for every installation action: a disk is being prepared, a starting-media choice is open, or
    // an installation (of any release) runs.
    const bool busy = inputs.launchBusy || inputs.mediaChoiceOpen || inputs.installingReleaseID.has_value();
    // Recovery of installations blocks playing and installing, but not removal, which checks busy
    // alone.
    state.playEnabled = !busy && !inputs.recoveringInstallations;

    // An empty optional never equals a string, so with no installation running this falls through.
    // Because the test comes before the installed one, a release that is both installed and being
    // installed again shows its progress.
    if (inputs.installingReleaseID == inputs.releaseID) {
        state.kind = Kind::installing;
        state.progressTitle = installationCard::progressTitle(inputs.progress);
        if (inputs.progress) {
            if (const auto fraction = inputs.progress->fraction()) {
                // Keeps the bar within its range: a fraction of 1.2 becomes 1.0 and -0.1 becomes
                // 0.0. When the report has no fraction, the value stays empty instead of becoming
                // zero.
                state.progressValue = std::clamp(*fraction, 0.0, 1.0);
            }
            if (inputs.progress->stage == SoftwareLibraryInstallProgress::Stage::downloading) {
                // A negative total is shown as a size of zero, so -1 is formatted like 0. The
                // received count is passed on unchanged.
                state.bytesText = sizeText(inputs.progress->receivedBytes) + QStringLiteral(" of ") +
                                  sizeText(std::max<std::int64_t>(inputs.progress->totalBytes, 0));
            }
        }
        // Leaving here keeps showsPlay false, so play is not offered while this release installs.
        return state;
    }
    state.showsPlay = inputs.canLaunch;
    if (inputs.installed) {
        state.kind = Kind::installed;
        state.playLabel = inputs.installedLaunchLabel;
        state.showsPersonalNote = inputs.isPersonal;
        // The remove button and the personal note exclude each other: a personal release gets the
        // note, another release gets the button.
        state.showsRemove = !inputs.isPersonal;
        state.removeEnabled = !busy;
        return state;
    }
    state.kind = Kind::notInstalled;
    state.playLabel = inputs.launchLabel;
    // Playing asks the companion, which knows what it can fetch even where the catalog lists no address
    // (a refusal comes back as the card's error row); installing alone needs a download address.
    const bool retry = inputs.error.has_value();
    // The label and the identifier switch together on the same flag, so a stored error gives "Try
    // Again" with library-retry-install.
    state.installLabel = retry ? QStringLiteral("Try Again") : QStringLiteral("Install Only");
    state.installIdentifier =
        retry ? QStringLiteral("library-retry-install") : QStringLiteral("library-install");
    // With an idle model and no download address, playEnabled is true while installEnabled is
    // false.
    state.installEnabled = !busy && !inputs.recoveringInstallations && inputs.hasDownloadURLs;
    state.downloadText =
        sizeText(inputs.byteSize) + QStringLiteral(" download \u00b7 Does not start the software");
    return state;
}

namespace installationCard {
QString progressTitle(const std::optional<SoftwareLibraryInstallProgress>& progress) {
    if (!progress) {
        return QStringLiteral("Preparing download\u2026");
    }
    switch (progress->stage) {
    case SoftwareLibraryInstallProgress::Stage::downloading:
        return QStringLiteral("Downloading\u2026");
    case SoftwareLibraryInstallProgress::Stage::verifying:
        return QStringLiteral("Checking download\u2026");
    case SoftwareLibraryInstallProgress::Stage::extracting:
        return QStringLiteral("Unpacking\u2026");
    case SoftwareLibraryInstallProgress::Stage::preparing:
        return QStringLiteral("Preparing your copy\u2026");
    case SoftwareLibraryInstallProgress::Stage::complete:
        return QStringLiteral("Finishing installation\u2026");
    }
    // Reached only when the stage holds a value outside the cases above. Leaving out a default
    // label lets compilers warn when a new stage is not handled.
    return QStringLiteral("Preparing download\u2026");
}
QString installedLabel() {
    return QStringLiteral("Installed");
}
QString readyText() {
    return QStringLiteral("Your writable media is ready. The original files are kept separately.");
}
QString revealButton() {
    return QStringLiteral("Show Files in File Manager");
}
QString removeButton() {
    return QStringLiteral("Remove from Library\u2026");
}
QString personalNote() {
    return QStringLiteral("Manage this personal entry in Yarrow Rozo.");
}
QString keepsFilesText() {
    return QStringLiteral("Keeps the original files and creates your own writable copy. Expanded files may "
                          "need considerably more space than the download.");
}
QString cancelButton() {
    return QStringLiteral("Cancel");
}

std::optional<QUrl> revealableFolder(const QUrl& workingDirectory) {
    // isLocalFile looks only at the scheme, and a file address may still name a host, which
    // toLocalFile would turn into a network path. The host is therefore tested separately.
    if (!workingDirectory.isLocalFile() || !workingDirectory.host().isEmpty()) {
        return std::nullopt;
    }
    const QString path = workingDirectory.toLocalFile();
    // A relative path would be resolved against the process's current directory, so it is refused,
    // as is an empty one. isDir is false both for a missing path and for an ordinary file.
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isDir()) {
        return std::nullopt;
    }
    // Rebuilt from the path alone: nothing else of the sent address reaches the opener.
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

platform::Alert unrevealableAlert(const QUrl& workingDirectory) {
    platform::Alert alert;
    alert.style = platform::Alert::Style::warning;
    alert.title = QStringLiteral("The folder could not be shown");
    // Repeats the first test of revealableFolder, so the wording matches the reason for refusal. A
    // local address that fails the later path checks is shown as a native path, while others are
    // shown as the address itself, without any password because toDisplayString drops it.
    const bool local = workingDirectory.isLocalFile() && workingDirectory.host().isEmpty();
    alert.message = local ? QStringLiteral("No folder of the installed files was found at:\n\n") +
                                QDir::toNativeSeparators(workingDirectory.toLocalFile())
                          : QStringLiteral("Yarrow Rozo gave no folder on this computer for the installed "
                                           "files. It gave:\n\n") +
                                workingDirectory.toDisplayString();
    return alert;
}
} // namespace installationCard

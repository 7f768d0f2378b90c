#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>

#include "Companion/CompanionLibraryRecords.h"
#include "platform/Prompts.h"

namespace library {
class SoftwareLibraryModel;
struct SoftwareLibraryRelease;
} // namespace library

// What the installation card of one release shows, derived from the library model on every change:
// which of its three states, the progress of a running installation, the wording and enablement of
// its buttons, and the error row. The card's widgets only apply it.
struct InstallationCardState {
    enum class Kind { installing, installed, notInstalled };

    // What the card reads of the release and the model.
    struct Inputs {
        std::string releaseID;
        bool hasDownloadURLs = true;
        bool isPersonal = false;
        std::int64_t byteSize = 0;
        std::optional<std::string> installingReleaseID;
        std::optional<SoftwareLibraryInstallProgress> progress;
        std::optional<QString> error;
        bool installed = false;
        bool launchBusy = false;
        bool mediaChoiceOpen = false;
        bool recoveringInstallations = false;
        bool canLaunch = true;
        // The model's play label for the release, installed and not.
        QString installedLaunchLabel;
        QString launchLabel;

        static Inputs of(const library::SoftwareLibraryModel& model,
                         const library::SoftwareLibraryRelease& release);
    };

    Kind kind = Kind::notInstalled;

    // Installing.
    QString progressTitle;
    // The bar's value, 0 to 1; none shows the indeterminate spinner.
    std::optional<double> progressValue;
    // "<received> of <total>", only while downloading.
    std::optional<QString> bytesText;

    // Installed and not installed.
    bool showsPlay = false;
    QString playLabel;
    bool playEnabled = false;

    // Not installed.
    QString installLabel;
    QString installIdentifier;
    bool installEnabled = false;
    QString downloadText;

    // Installed.
    bool showsRemove = false;
    bool removeEnabled = false;
    bool showsPersonalNote = false;

    // Every state.
    std::optional<QString> error;

    static InstallationCardState from(const Inputs& inputs);
};

namespace installationCard {
// The stage title of a running installation; "Preparing download…" before the first report.
QString progressTitle(const std::optional<SoftwareLibraryInstallProgress>& progress);
QString installedLabel();
QString readyText();
QString revealButton();
QString removeButton();
QString personalNote();
QString keepsFilesText();
QString cancelButton();

// The folder "Show Files in File Manager" opens: the installation's working folder, when it names an
// existing folder on this computer. The address comes from the companion, so anything else (a file,
// which the desktop would open with its program, a remote or non-file address, a missing folder) is
// never handed to the desktop's opener.
std::optional<QUrl> revealableFolder(const QUrl& workingDirectory);
// The alert shown instead when revealableFolder refuses the address.
platform::Alert unrevealableAlert(const QUrl& workingDirectory);
} // namespace installationCard

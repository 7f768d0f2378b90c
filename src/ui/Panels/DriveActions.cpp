#include "ui/Panels/DriveActions.h"

#include <QFileInfo>

#include "Drivers/HostObserver.h"
#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/FileError.h"
#include "Model/Engine/RegularFileReader.h"
#include "Model/Engine/TessarineHost.h"
#include "ui/Kit/UserPrompts.h"
#include "ui/Kit/ViewThreads.h"
#include "ui/Panels/DrivesPresenter.h"
#include "ui/Panels/PanelStrings.h"

namespace {

// What reading an image on the pool thread gave.
struct LoadedDrive {
    std::shared_ptr<VirtualDrive> drive;
    QString failure;
};

struct ReloadOutcome {
    bool reloaded = false;
    QString failure;
};

QString describe(const FileError& error) {
    return panelText::fromEngine(error.description());
}

} // namespace

DriveActions::DriveActions(HostObserver& host, QObject* parent) : QObject(parent), host_(&host) {}

void DriveActions::chooseDisk(int driveNumber, QWidget* parentWindow) {
    ChooserRequest request;
    request.title = drivesPresenter::chooseAccessibleLabel(false, driveNumber);
    const QString path = UserPrompts::current().chooseFile(parentWindow, request);
    if (path.isEmpty()) {
        return;
    }
    insertDisk(driveNumber, path);
}

void DriveActions::insertDisk(int driveNumber, const QString& path) {
    if (!host_ || !host_->host() || isBusy(driveNumber)) {
        return;
    }
    TessarineHost* startedOn = host_->host();
    setBusy(driveNumber, true);
    const std::string imagePath = path.toStdString();
    viewThreads::runInBackground(
        this,
        [driveNumber, imagePath] {
            // The drive's reader takes regular files only and caps their size: folders, pipes,
            // devices and oversized files are refused with a reason.
            try {
                return LoadedDrive{std::make_shared<VirtualDrive>(driveNumber, imagePath), {}};
            } catch (const FileError& error) {
                return LoadedDrive{nullptr, describe(error)};
            } catch (const std::exception& error) {
                return LoadedDrive{nullptr, QString::fromUtf8(error.what())};
            }
        },
        [this, driveNumber, startedOn](LoadedDrive loaded) {
            setBusy(driveNumber, false);
            TessarineHost* host = host_ ? host_->host() : nullptr;
            if (host == nullptr) {
                emit actionFinished(driveNumber);
                return;
            }
            if (host != startedOn) {
                log(drivesPresenter::mountFailureLine(
                    driveNumber, QStringLiteral("the connection changed while the image was "
                                                "being read")));
            } else if (!loaded.drive) {
                log(drivesPresenter::mountFailureLine(driveNumber, loaded.failure));
            } else {
                // The host's own insert, with the drive already read: the first drive of the number is
                // replaced in place, or the drive is added; a drive being edited keeps its disk.
                auto drives = host->virtualDrives();
                auto existing = host->firstDrive(driveNumber);
                if (existing && existing->isBeingEdited()) {
                    log(drivesPresenter::mountFailureLine(driveNumber,
                                                          describe(FileError(FileError::Code::fileLocking))));
                } else {
                    auto place = std::find(drives.begin(), drives.end(), existing);
                    if (existing && place != drives.end()) {
                        *place = loaded.drive;
                    } else {
                        drives.push_back(loaded.drive);
                    }
                    host->setVirtualDrives(std::move(drives));
                }
            }
            host_->flush();
            emit actionFinished(driveNumber);
        });
}

void DriveActions::ejectDisk(int driveNumber) {
    if (host_ && host_->host() && !isBusy(driveNumber)) {
        host_->host()->ejectVirtualDisk(driveNumber);
        host_->flush();
    }
}

void DriveActions::reloadDisk(int driveNumber) {
    if (!host_ || !host_->host() || isBusy(driveNumber)) {
        return;
    }
    std::shared_ptr<VirtualDrive> drive = host_->host()->firstDrive(driveNumber);
    if (!drive) {
        return;
    }
    setBusy(driveNumber, true);
    viewThreads::runInBackground(
        this,
        [drive] {
            const std::string path = drive->imagePath();
            if (path.empty()) {
                return ReloadOutcome{false, QStringLiteral("the disk has no image file")};
            }
            // The file is read first: a file that cannot be read leaves the drive as it was rather
            // than emptying it, so the guest's disk is not lost.
            try {
                (void)RegularFileReader::readAll(path, VirtualDrive::maximumImageSize);
            } catch (const FileError& error) {
                return ReloadOutcome{false, describe(error)};
            }
            if (drive->isBeingEdited()) {
                return ReloadOutcome{false, describe(FileError(FileError::Code::fileLocking))};
            }
            drive->reload();
            return ReloadOutcome{true, {}};
        },
        [this, driveNumber, drive](ReloadOutcome outcome) {
            setBusy(driveNumber, false);
            if (outcome.reloaded) {
                log(drivesPresenter::reloadedLine(driveNumber, panelText::fromEngine(drive->imagePath())));
            } else {
                log(drivesPresenter::reloadFailureLine(driveNumber, outcome.failure));
            }
            if (host_) {
                host_->flush();
            }
            emit actionFinished(driveNumber);
        });
}

void DriveActions::setBusy(int driveNumber, bool busy) {
    if (busy) {
        busy_.insert(driveNumber);
    } else {
        busy_.remove(driveNumber);
    }
    emit busyChanged(driveNumber);
}

void DriveActions::log(const QString& line) {
    if (host_ && host_->host()) {
        host_->host()->appendLogLine(line.toStdString());
    }
}

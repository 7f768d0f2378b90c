#include "ui/Panels/DriveActions.h"

#include <QFileInfo>

#include "Drivers/HostObserver.h"
#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/FileError.h"
#include "Model/Engine/TessarineHost.h"
#include "ui/Kit/ViewThreads.h"
#include "ui/Panels/DrivesPresenter.h"
#include "ui/Panels/PanelStrings.h"

namespace {

// What reading an image on the pool thread gave.
struct LoadedDrive {
    std::shared_ptr<VirtualDrive> drive;
    QString failure;
};

QString describe(const FileError& error) {
    return panelText::fromEngine(error.description());
}

} // namespace

DriveActions::DriveActions(HostObserver& host, QObject* parent) : QObject(parent), host_(&host) {}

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
                try {
                    host->insertVirtualDrive(loaded.drive);
                } catch (const FileError& error) {
                    log(drivesPresenter::mountFailureLine(driveNumber, describe(error)));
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
    const std::string path = drive->imagePath();
    viewThreads::runInBackground(
        this,
        // The file is read into a temporary on the pool thread; the drive is touched on the main
        // thread only, where a lease taken meanwhile refuses the reload.
        [path] {
            return path.empty() ? VirtualDrive::ImageRead(FileError(FileError::Code::fileNoSuchFile))
                                : VirtualDrive::readImageFile(path);
        },
        [this, driveNumber, drive](VirtualDrive::ImageRead read) {
            setBusy(driveNumber, false);
            TessarineHost* host = host_ ? host_->host() : nullptr;
            if (host != nullptr) {
                const auto result = host->reloadVirtualDrive(*drive, std::move(read));
                using Outcome = VirtualDrive::ReloadResult::Outcome;
                switch (result.outcome) {
                case Outcome::reloaded:
                    log(drivesPresenter::reloadedLine(driveNumber,
                                                      panelText::fromEngine(drive->imagePath())));
                    break;
                case Outcome::refusedWhileEdited:
                    log(drivesPresenter::reloadFailureLine(
                        driveNumber, describe(FileError(FileError::Code::fileLocking))));
                    break;
                case Outcome::noImageFile:
                    log(drivesPresenter::reloadFailureLine(driveNumber,
                                                           QStringLiteral("the disk has no image file")));
                    break;
                case Outcome::unreadable:
                    break; // the host logged why
                }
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

/*
 * Passes insert, reload and eject requests for a drive to the session and turns the outcomes into
 * log lines and signals. Insert and reload mark the drive busy and end in a callback, which clears
 * the mark, reports the outcome and then emits actionFinished. A request for a drive that is
 * already busy is dropped without a signal. Eject goes straight to the session, with no busy mark
 * and no actionFinished.
 */
#include "ui/Panels/DriveActions.h"

#include "Drivers/TessarineSession.h"
#include "ui/Panels/DrivesPresenter.h"

#include "disk/include/diskimage.h"

#include <QFile>

DriveActions::DriveActions(TessarineSession& session, QObject* parent)
    : QObject(parent), session_(&session) {}

void DriveActions::insertDisk(int driveNumber, const QString& path) {
    if (!session_ || isBusy(driveNumber)) {
        return;
    }
    // Set before the session is called, so a second request that comes before the callback is
    // turned away by isBusy.
    setBusy(driveNumber, true);
    session_->insertDisk(driveNumber, path, this, [this, driveNumber, path](DiskCommandOutcome outcome) {
        setBusy(driveNumber, false);
        using Kind = DiskCommandOutcome::Kind;
        if (outcome.kind == Kind::done) {
            // An empty name means no known container was recognised, so nothing is emitted for it.
            if (const QString container = containerName(path); !container.isEmpty()) {
                emit servedUnconverted(driveNumber, path, container);
            }
        } else if (outcome.kind == Kind::hostChanged) {
            log(drivesPresenter::mountFailureLine(
                driveNumber, QStringLiteral("the connection changed while the image was being read")));
        } else if (outcome.kind != Kind::done) {
            log(drivesPresenter::mountFailureLine(driveNumber, outcome.reason));
        }
        emit actionFinished(driveNumber);
    });
}

void DriveActions::ejectDisk(int driveNumber) {
    if (session_ && !isBusy(driveNumber)) {
        session_->ejectDisk(driveNumber);
    }
}

void DriveActions::reloadDisk(int driveNumber) {
    // Returning before setBusy means that a drive without a disk produces neither busyChanged nor
    // actionFinished.
    if (!session_ || isBusy(driveNumber) || !session_->drive(driveNumber)) {
        return;
    }
    setBusy(driveNumber, true);
    session_->reloadDisk(driveNumber, this, [this, driveNumber](DiskCommandOutcome outcome) {
        setBusy(driveNumber, false);
        using Kind = DiskCommandOutcome::Kind;
        switch (outcome.kind) {
        case Kind::done:
            log(drivesPresenter::reloadedLine(driveNumber, outcome.imagePath));
            break;
        case Kind::refusedWhileEdited:
            log(drivesPresenter::reloadFailureLine(driveNumber, outcome.reason));
            break;
        case Kind::noImageFile:
            log(drivesPresenter::reloadFailureLine(driveNumber,
                                                   QStringLiteral("the disk has no image file")));
            break;
        case Kind::hostChanged:
            log(drivesPresenter::reloadFailureLine(
                driveNumber, QStringLiteral("the connection changed while the image was being read")));
            break;
        case Kind::unreadable: // the host logged why
        case Kind::noDrive:
            break;
        }
        emit actionFinished(driveNumber);
    });
}

// The set changes before the signal goes out, so a slot that asks isBusy, as the drives panel's
// refresh does, sees the new value.
void DriveActions::setBusy(int driveNumber, bool busy) {
    if (busy) {
        busy_.insert(driveNumber);
    } else {
        busy_.remove(driveNumber);
    }
    emit busyChanged(driveNumber);
}

void DriveActions::log(const QString& line) {
    if (session_) {
        session_->appendLogLine(line);
    }
}

QString DriveActions::containerName(const QString& path) {
    // Only the first 16 bytes and the length are read.
    int format = cocodisk::kFormatUnknown;
    // A non-zero result gives the same empty name as a format not listed below, so the caller
    // can't tell the two apart. The encoded path is a temporary that lives until the call returns.
    if (cocodisk::_diskimage_identify(QFile::encodeName(path).constData(), &format) != 0) {
        return {};
    }
    switch (format) {
    case cocodisk::kFormatDMK:
        return QStringLiteral("DMK");
    case cocodisk::kFormatSDF:
        return QStringLiteral("SDF");
    case cocodisk::kFormatVDK:
        return QStringLiteral("VDK");
    case cocodisk::kFormatJVC:
        return QStringLiteral("JVC");
    default:
        return {};
    }
}

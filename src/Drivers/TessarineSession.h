#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Drivers/HostObserver.h"
#include "Drivers/ReceivedDiskInserter.h"
#include "Drivers/SessionDrive.h"
#include "Drivers/SessionLinkState.h"
#include "Drivers/TessarineDocument.h"

class BackgroundImageLoader;
namespace platform {
class WorkPool;
}

// What a disk command that reads a file came to.
struct DiskCommandOutcome {
    enum class Kind {
        done,
        // The drive is being edited: the host keeps its disk.
        refusedWhileEdited,
        // Reload of a drive made in memory: there is no file to read.
        noImageFile,
        // The file could not be read (insert: `reason` says why; reload: the host logged why).
        unreadable,
        // The transport in use changed while the file was being read.
        hostChanged,
        // There is no drive of that number, or the drive left the table while its file was read
        // (reload; the host logged it).
        noDrive,
    };
    Kind kind = Kind::done;
    // The engine's description of the failure, where there is one.
    QString reason;
    // The image path of the drive that was inserted or reloaded.
    QString imagePath;
};

// The one road from the views to a session's engine (the workspace owns one per document and hands
// it to the window through its ViewContext): what they read (the active host through one
// HostObserver, the two transports' link state, the drive rows, leases and the disk-change
// boundary) and what they do (insert, eject and reload disks, insert the disks the companion
// application exported for it, clear the log and a window, window input, printer reset, MIDI stop,
// guest reset, connect and disconnect, the link settings). Each command acts on the
// host of the transport in use and flushes the observer once, so its effect is shown in the same
// turn. Disk files are read on a worker thread; the engine is touched on the main thread only.
//
// Link changes of the document and either driver are gathered and announced once per event-loop
// turn with changed(). A document destroyed before the session leaves it without a host: reads show
// nothing, commands do nothing, and disk commands under way end as hostChanged. Main thread only.
class TessarineSession final : public QObject {
    Q_OBJECT
  public:
    // Disk files are read on pool; without one, on the application's file pool.
    explicit TessarineSession(TessarineDocument& document, QObject* parent = nullptr,
                              platform::WorkPool* pool = nullptr);
    ~TessarineSession() override;

    // ---- Reads ----
    // The observer of the active host's state (drives' lamps, statistics, log, /Z windows, printer,
    // MIDI), for every panel of the window; it follows the host of the transport in use.
    HostObserver& observer() { return observer_; }
    SessionLinkState linkState() const;
    // The drives of the active host in table order, and the first drive of a number.
    std::vector<SessionDrive> drives() const;
    std::optional<SessionDrive> drive(int driveNumber) const;
    // The activity log line of a reload that failed, worded as the host words its own.
    static QString reloadFailureLine(int driveNumber, const QString& reason);
    // Whether a drive of either host is leased to the disk editor or a disk transfer.
    bool anyDriveBeingEdited() const;
    // Whether neither host holds unprocessed guest bytes or an open guest transaction.
    bool atDiskChangeBoundary() const;

    // Announces a link change on the next turn (after an action whose effect sends no signal, such
    // as reconfiguring a driver).
    void refresh();

    // ---- Commands ----
    using DiskCommandDone = std::function<void(DiskCommandOutcome)>;
    // Reads the image at path on a worker thread and then inserts it into the drive, replacing
    // what it holds. done runs on the main thread unless context is gone by then.
    void insertDisk(int driveNumber, const QString& path, QObject* context, DiskCommandDone done);
    // Reads the drive's image file again on a worker thread, then makes it the drive's image unless
    // the drive was leased meanwhile; a file that cannot be read keeps the image and is logged.
    void reloadDisk(int driveNumber, QObject* context, DiskCommandDone done);
    // Ejects the drive's disk (refused while it is being edited).
    void ejectDisk(int driveNumber);
    // Appends a line to the active host's activity log.
    void appendLogLine(const QString& line);
    void clearLog();
    void clearWindow(quint8 channel);
    void sendWindowInput(quint8 channel, const QString& text);
    void resetPrinter();
    void stopMIDI();
    // Asks the guest to reset at its next poll.
    void resetGuest();
    // Connects the serial transport with its stored port, or the TCP transport to address:port.
    void connectSerial();
    void connectNetwork(const QString& address, quint32 port);
    void disconnectSerial();
    void disconnectNetwork();

    // ---- Link settings ----
    // Stores the serial port and rate; a running link stops. The detailed-logging flag stays.
    void configureSerial(const QString& portName, qint32 baudRate);
    // Stores the network address and port; a running link stops. The detailed-logging flag stays.
    void configureNetwork(const QString& address, quint32 port);
    // Disk addressing on both hosts: HDB-DOS separate disks when on, Tessarine slots when off.
    // Changes nothing while linkState().canChangeDiskMapping is false.
    void setHDBDOSMapping(bool on);
    // Detailed operation logging on both transports' hosts.
    void setDetailedLogging(bool on);

    // ---- Received disks ----
    // Inserts disk images that the companion application exported for this session (a library
    // release's files) through the inserter the companion integration gave the session, each as a
    // separate copy: one into the drive, or a set of two to four into TS0 upward (see
    // ReceivedDiskInserter for the checks). The observer is flushed when the insertion ends, so the
    // new disks show in the same turn. Without an inserter (the companion does not serve the session)
    // it ends with common::OperationCancelled, inserting nothing.
    QCoro::Task<> insertReceivedDisk(QUrl file, std::int64_t drive, ReceivedDiskInserter::Check stillCurrent);
    QCoro::Task<> insertReceivedDiskSet(std::vector<QUrl> files, ReceivedDiskInserter::Check stillCurrent,
                                        ReceivedDiskInserter::Check beforeMounting);
    // The companion integration's inserter for this session (null: none).
    void setReceivedDiskInserter(std::shared_ptr<ReceivedDiskInserter> inserter);
    // Takes the inserter away if it is still the given one.
    void dropReceivedDiskInserter(const ReceivedDiskInserter* inserter);

  signals:
    void changed();

  private:
    // The engine's other clients reach the hosts through SessionEngine; views have no way to them.
    friend class SessionEngine;

    TessarineHost& activeHost() const;
    void watchDrivers();
    void retarget();

    QPointer<TessarineDocument> document_;
    HostObserver observer_;
    // Reads the disk files of insert and reload; what it reads for a session that is gone is dropped.
    std::unique_ptr<BackgroundImageLoader> images_;
    std::shared_ptr<ReceivedDiskInserter> receivedDisks_;
    QList<QMetaObject::Connection> driverConnections_;
    bool pending_ = false;
    // Counts re-targets, so that a file read for one host is not put into another.
    std::uint64_t hostGeneration_ = 0;
};

#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <vector>

#include "Drivers/HostObserver.h"

class TessarineDocument;

// Tells when something a profile keeps may have changed in a session document: its connection
// type, detailed logging or HDB-DOS mapping; either driver's port, baud rate, address or wish to
// be connected (a wanted connection always shows in the driver's connection, waiting or error
// state); or either host's drive table (a disk inserted, ejected, reloaded or written to another
// file). It tells more often than the settings change; the listener compares. Main thread only.
class SessionSettingsWatch final : public QObject {
    Q_OBJECT
  public:
    explicit SessionSettingsWatch(QObject* parent = nullptr);

    // Watches document from now on (null: nothing). The document must outlive the watch or be
    // replaced here before it is destroyed.
    void watch(TessarineDocument* document);

  signals:
    void changed();

  private:
    void watchDrivers();

    QPointer<TessarineDocument> document_;
    std::vector<QMetaObject::Connection> documentLinks_;
    std::vector<QMetaObject::Connection> driverLinks_;
    HostObserver serialHost_;
    HostObserver networkHost_;
};

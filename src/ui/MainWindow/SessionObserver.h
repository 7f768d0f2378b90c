#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>

#include "Drivers/HostObserver.h"
#include "Drivers/TessarineDocument.h"
#include "ui/MainWindow/LinkState.h"

// What the root view and its panels read of their session: the two transports' link state, and
// the state of the active host (the host of the transport in use) through one HostObserver, which
// follows a transport switch without any view being rebuilt. Link changes of the document and
// either driver are gathered and announced once per event-loop turn with changed(). Main thread
// only.
class SessionObserver final : public QObject {
    Q_OBJECT
  public:
    explicit SessionObserver(TessarineDocument& document, QObject* parent = nullptr);
    ~SessionObserver() override;

    TessarineDocument& document() const { return *document_; }
    // The host of the transport in use.
    TessarineHost& activeHost() const;
    // The active host's state, for every panel of the window.
    HostObserver& host() { return host_; }

    SessionLinkState linkState() const;

    // Announces a link change on the next turn (after an action whose effect sends no signal, such
    // as reconfiguring a driver).
    void refresh();

  signals:
    void changed();

  private:
    void watchDrivers();
    void retarget();

    QPointer<TessarineDocument> document_;
    HostObserver host_;
    QList<QMetaObject::Connection> driverConnections_;
    bool pending_ = false;
};

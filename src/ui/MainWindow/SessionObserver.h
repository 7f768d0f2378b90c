#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>

#include "Model/Observable.h"
#include "ui/MainWindow/LinkState.h"

#include "Drivers/TessarineDocument.h"

// What the root view reads of its session: the two transports' link state and, of the active
// host (the host of the transport in use), the inserted-disk count and the counters. Changes of
// the document, of either driver and of the active host are gathered and announced once per
// event-loop turn with changed(); a transport switch re-targets the host without rebuilding any
// view. Main thread only.
class SessionObserver final : public QObject {
    Q_OBJECT
  public:
    explicit SessionObserver(TessarineDocument& document, QObject* parent = nullptr);
    ~SessionObserver() override;

    TessarineDocument& document() const { return *document_; }
    // The host of the transport in use.
    TessarineHost& activeHost() const;

    SessionLinkState linkState() const;
    qsizetype mountedDriveCount() const;
    std::int64_t readCount() const;
    std::int64_t writeCount() const;
    std::uint8_t lastError() const;

    // Announces a change on the next turn (after an action whose effect sends no signal, such as
    // reconfiguring a driver).
    void refresh();

  signals:
    void changed();
    // The transport in use changed (announced at once, before changed()).
    void activeHostChanged();

  private:
    void watchDrivers();
    void watchActiveHost();

    QPointer<TessarineDocument> document_;
    Observable::Subscription hostSubscription_;
    QList<QMetaObject::Connection> driverConnections_;
    bool pending_ = false;
};

#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class QFileSystemWatcher;
class QTimer;

// One serial port of this machine: the device path to open and the short name to show.
struct SerialPortDescription {
    QString devicePath;
    QString displayName;

    friend bool operator==(const SerialPortDescription&, const SerialPortDescription&) = default;
};
Q_DECLARE_METATYPE(SerialPortDescription)

// Keeps the list of the machine's serial ports and announces ports that appear and disappear.
//
// The machine's ports are the serial devices the system enumerates. Besides them, any path a
// caller asks to watch (a device such as /dev/ttyUSB0, or a link such as the ones socat makes to
// a pseudo-terminal) counts as a port while it leads to a character device. Changes are seen
// through the udev monitor when a udev daemon is running, through the file system's change
// notification on the folders of watched paths, and otherwise by polling.
//
// Lives on the main thread; its signals are delivered there.
class SerialPortWatcher final : public QObject {
    Q_OBJECT

  public:
    enum class Mode {
        // udev monitor when the udev daemon runs, folder change notification for watched paths,
        // polling for whatever neither covers.
        automatic,
        // Polling only.
        polling,
    };

    struct Options {
        Mode mode = Mode::automatic;
        std::chrono::milliseconds pollInterval{1000};
    };

    explicit SerialPortWatcher(QObject* parent = nullptr);
    explicit SerialPortWatcher(Options options, QObject* parent = nullptr);
    ~SerialPortWatcher() override;

    // The ports known at the last scan, in the system's order, then the watched paths present.
    QList<SerialPortDescription> availablePorts() const;

    // Whether a serial device can be opened at the path now: it exists (links followed) and is a
    // character device.
    static bool isPortPresent(const QString& devicePath);

    // Whether changes are announced by the udev monitor (false: polling).
    bool usesSystemMonitor() const { return udevMonitor_ != nullptr; }

    // Counts the path as a port while it is present. Calls nest: each watchPath needs an
    // unwatchPath.
    void watchPath(const QString& devicePath);
    void unwatchPath(const QString& devicePath);

    // Scans now and announces the differences.
    void refresh();

  signals:
    void portsConnected(const QList<SerialPortDescription>& ports);
    void portsDisconnected(const QList<SerialPortDescription>& ports);

  private:
    struct UdevMonitor;

    QList<SerialPortDescription> scan() const;
    void updateFolderWatches();
    void updatePolling();
    void udevEvent();

    Options options_;
    std::unique_ptr<UdevMonitor> udevMonitor_;
    QFileSystemWatcher* folderWatcher_ = nullptr;
    QTimer* pollTimer_ = nullptr;
    QMap<QString, int> watchedPaths_;
    QList<SerialPortDescription> ports_;
};

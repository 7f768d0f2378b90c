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
// notification on /dev and on the folders of watched paths, and otherwise by polling.
//
// Enumerating the system's devices takes milliseconds, so the enumerations that a notice or a
// poll starts run on a worker thread; only the cheap checks of watched paths run on the main
// thread. Lives on the main thread; its signals are delivered there.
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
    // Whether the system's devices are rescanned only when the udev monitor or the change
    // notification on /dev says something changed (false: every poll interval).
    bool watchesSystemDevices() const;

    // Counts the path as a port while it is present. Calls nest: each watchPath needs an
    // unwatchPath.
    void watchPath(const QString& devicePath);
    void unwatchPath(const QString& devicePath);

    // Scans now, on the calling thread, and announces the differences.
    void refresh();

  signals:
    void portsConnected(const QList<SerialPortDescription>& ports);
    void portsDisconnected(const QList<SerialPortDescription>& ports);
    // A background enumeration of the system's devices finished (announcements already made).
    void systemScanFinished();

  private:
    struct UdevMonitor;

    static QList<SerialPortDescription> systemPorts();
    QList<SerialPortDescription> withWatchedPaths(QList<SerialPortDescription> system) const;
    // Announces the differences between the ports known and the system ports plus watched paths.
    void update();
    // Starts an enumeration on a worker thread, or asks for one more when one is running.
    void scanInBackground();
    void backgroundScanned(QList<SerialPortDescription> system);
    void folderChanged(const QString& folder);
    void pollTick();
    void updateFolderWatches();
    void updatePolling();
    void udevEvent();

    Options options_;
    std::unique_ptr<UdevMonitor> udevMonitor_;
    QFileSystemWatcher* folderWatcher_ = nullptr;
    bool watchesDeviceFolder_ = false;
    QTimer* pollTimer_ = nullptr;
    QMap<QString, int> watchedPaths_;
    QList<SerialPortDescription> systemPorts_;
    QList<SerialPortDescription> ports_;
    bool scanning_ = false;
    bool scanAgain_ = false;
};

#include "Drivers/SerialPortWatcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSerialPortInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <libudev.h>
#include <sys/stat.h>

// The udev monitor of tty devices, made only when a udev daemon is running: without one the
// netlink socket would stay silent and hot-plugging would go unnoticed.
struct SerialPortWatcher::UdevMonitor {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;

    ~UdevMonitor() {
        notifier.reset();
        if (monitor) {
            udev_monitor_unref(monitor);
        }
        if (context) {
            udev_unref(context);
        }
    }

    static std::unique_ptr<UdevMonitor> make() {
        auto result = std::make_unique<UdevMonitor>();
        result->context = udev_new();
        if (!result->context) {
            return nullptr;
        }
        udev_queue* queue = udev_queue_new(result->context);
        bool active = queue && udev_queue_get_udev_is_active(queue) != 0;
        if (queue) {
            udev_queue_unref(queue);
        }
        if (!active) {
            return nullptr;
        }
        result->monitor = udev_monitor_new_from_netlink(result->context, "udev");
        if (!result->monitor ||
            udev_monitor_filter_add_match_subsystem_devtype(result->monitor, "tty", nullptr) < 0 ||
            udev_monitor_enable_receiving(result->monitor) < 0) {
            return nullptr;
        }
        int fd = udev_monitor_get_fd(result->monitor);
        if (fd < 0) {
            return nullptr;
        }
        result->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        return result;
    }

    // Consumes every waiting event; the caller rescans once for all of them.
    void drain() {
        while (udev_device* device = udev_monitor_receive_device(monitor)) {
            udev_device_unref(device);
        }
    }
};

SerialPortWatcher::SerialPortWatcher(QObject* parent) : SerialPortWatcher(Options{}, parent) {}

SerialPortWatcher::SerialPortWatcher(Options options, QObject* parent)
    : QObject(parent), options_(options), pollTimer_(new QTimer(this)) {
    qRegisterMetaType<SerialPortDescription>();
    qRegisterMetaType<QList<SerialPortDescription>>();
    if (options_.mode == Mode::automatic) {
        udevMonitor_ = UdevMonitor::make();
        if (udevMonitor_) {
            QObject::connect(udevMonitor_->notifier.get(), &QSocketNotifier::activated, this,
                             [this] { udevEvent(); });
        }
        folderWatcher_ = new QFileSystemWatcher(this);
        QObject::connect(folderWatcher_, &QFileSystemWatcher::directoryChanged, this, [this] { refresh(); });
    }
    pollTimer_->setInterval(options_.pollInterval);
    QObject::connect(pollTimer_, &QTimer::timeout, this, [this] { refresh(); });
    ports_ = scan();
    updatePolling();
}

SerialPortWatcher::~SerialPortWatcher() = default;

QList<SerialPortDescription> SerialPortWatcher::availablePorts() const {
    return ports_;
}

bool SerialPortWatcher::isPortPresent(const QString& devicePath) {
    if (devicePath.isEmpty()) {
        return false;
    }
    struct stat status {};
    return ::stat(QFile::encodeName(devicePath).constData(), &status) == 0 && S_ISCHR(status.st_mode);
}

void SerialPortWatcher::watchPath(const QString& devicePath) {
    if (devicePath.isEmpty()) {
        return;
    }
    if (watchedPaths_[devicePath]++ == 0) {
        updateFolderWatches();
        updatePolling();
        refresh();
    }
}

void SerialPortWatcher::unwatchPath(const QString& devicePath) {
    auto found = watchedPaths_.find(devicePath);
    if (found == watchedPaths_.end()) {
        return;
    }
    if (--found.value() > 0) {
        return;
    }
    watchedPaths_.erase(found);
    updateFolderWatches();
    updatePolling();
    refresh();
}

QList<SerialPortDescription> SerialPortWatcher::scan() const {
    QList<SerialPortDescription> result;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        result.append({info.systemLocation(), info.portName()});
    }
    for (auto it = watchedPaths_.cbegin(); it != watchedPaths_.cend(); ++it) {
        const QString& path = it.key();
        bool listed = std::any_of(result.cbegin(), result.cend(),
                                  [&](const SerialPortDescription& port) { return port.devicePath == path; });
        if (!listed && isPortPresent(path)) {
            result.append({path, QFileInfo(path).fileName()});
        }
    }
    return result;
}

void SerialPortWatcher::refresh() {
    QList<SerialPortDescription> now = scan();
    QList<SerialPortDescription> gone;
    QList<SerialPortDescription> arrived;
    for (const auto& port : ports_) {
        if (!now.contains(port)) {
            gone.append(port);
        }
    }
    for (const auto& port : now) {
        if (!ports_.contains(port)) {
            arrived.append(port);
        }
    }
    ports_ = now;
    // A folder that did not exist before may exist now (and the other way round).
    updateFolderWatches();
    updatePolling();
    if (!gone.isEmpty()) {
        emit portsDisconnected(gone);
    }
    if (!arrived.isEmpty()) {
        emit portsConnected(arrived);
    }
}

void SerialPortWatcher::updateFolderWatches() {
    if (!folderWatcher_) {
        return;
    }
    QStringList wanted;
    for (auto it = watchedPaths_.cbegin(); it != watchedPaths_.cend(); ++it) {
        QString folder = QFileInfo(it.key()).absolutePath();
        if (!wanted.contains(folder) && QFileInfo(folder).isDir()) {
            wanted.append(folder);
        }
    }
    QStringList current = folderWatcher_->directories();
    for (const QString& folder : current) {
        if (!wanted.contains(folder)) {
            folderWatcher_->removePath(folder);
        }
    }
    for (const QString& folder : wanted) {
        if (!current.contains(folder)) {
            folderWatcher_->addPath(folder);
        }
    }
}

void SerialPortWatcher::updatePolling() {
    bool needed = !udevMonitor_;
    if (!needed && folderWatcher_) {
        QStringList folders = folderWatcher_->directories();
        for (auto it = watchedPaths_.cbegin(); it != watchedPaths_.cend() && !needed; ++it) {
            needed = !folders.contains(QFileInfo(it.key()).absolutePath());
        }
    }
    if (needed && !pollTimer_->isActive()) {
        pollTimer_->start();
    } else if (!needed && pollTimer_->isActive()) {
        pollTimer_->stop();
    }
}

void SerialPortWatcher::udevEvent() {
    udevMonitor_->drain();
    refresh();
}

/*
 * Merges two sources into ports_: the system's enumeration, cached in systemPorts_, and the
 * watched paths that are present now. A udev event, a change in a folder or a poll tick leads to a
 * background scan, a recheck of the watched paths, or both. The results meet in update, which
 * compares the merged list with the previous one and emits the differences. The constructor fills
 * the first list without announcing it.
 */
#include "Drivers/SerialPortWatcher.h"

#include "platform/OffThread.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSerialPortInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <libudev.h>
#include <sys/stat.h>

namespace {

// The folder the kernel makes device nodes in, with or without a udev daemon.
const QString kDeviceFolder = QStringLiteral("/dev");

} // namespace

// The udev monitor of tty devices, made only when a udev daemon is running: without one the
// netlink socket would stay silent and hot-plugging would go unnoticed.
struct SerialPortWatcher::UdevMonitor {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;

    ~UdevMonitor() {
        // The notifier must go before the monitor, whose release closes the descriptor it watches.
        notifier.reset();
        if (monitor) {
            udev_monitor_unref(monitor);
        }
        if (context) {
            udev_unref(context);
        }
    }

    // Returns null as soon as one step fails; the destructor then releases whatever had been made,
    // and the watcher falls back to /dev or polling.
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
        // "udev" delivers events after the daemon has processed them, unlike "kernel", which
        // delivers them before its rules have run.
        result->monitor = udev_monitor_new_from_netlink(result->context, "udev");
        // The filter is added before receiving is enabled, since enabling is what installs it on
        // the socket.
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
        // Events left unread would keep the descriptor readable and fire the notifier again.
        while (udev_device* device = udev_monitor_receive_device(monitor)) {
            udev_device_unref(device);
        }
    }
};

SerialPortWatcher::SerialPortWatcher(QObject* parent) : SerialPortWatcher(Options{}, parent) {}

SerialPortWatcher::SerialPortWatcher(Options options, QObject* parent)
    : QObject(parent), options_(options), pollTimer_(new QTimer(this)) {
    // Registered so that these types can travel as arguments of queued signals.
    qRegisterMetaType<SerialPortDescription>();
    qRegisterMetaType<QList<SerialPortDescription>>();
    if (options_.mode == Mode::automatic) {
        udevMonitor_ = UdevMonitor::make();
        if (udevMonitor_) {
            QObject::connect(udevMonitor_->notifier.get(), &QSocketNotifier::activated, this,
                             [this] { udevEvent(); });
        }
        folderWatcher_ = new QFileSystemWatcher(this);
        QObject::connect(folderWatcher_, &QFileSystemWatcher::directoryChanged, this,
                         [this](const QString& folder) { folderChanged(folder); });
        // Without a udev daemon the kernel still makes and removes the nodes in /dev: its change
        // notification stands in for polling the system's devices.
        watchesDeviceFolder_ = !udevMonitor_ && folderWatcher_->addPath(kDeviceFolder);
    }
    pollTimer_->setInterval(options_.pollInterval);
    QObject::connect(pollTimer_, &QTimer::timeout, this, [this] { pollTick(); });
    // The first enumeration runs on the calling thread, so availablePorts is already filled when
    // the constructor returns.
    systemPorts_ = systemPorts();
    ports_ = withWatchedPaths(systemPorts_);
    updatePolling();
}

SerialPortWatcher::~SerialPortWatcher() = default;

QList<SerialPortDescription> SerialPortWatcher::availablePorts() const {
    return ports_;
}

bool SerialPortWatcher::watchesSystemDevices() const {
    return udevMonitor_ != nullptr || watchesDeviceFolder_;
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
    // A new entry starts at 0, so only the first watch of a path does the work. After two watches,
    // one unwatchPath leaves the count at 1 and the path stays.
    if (watchedPaths_[devicePath]++ == 0) {
        // Folders come before polling, because updatePolling decides by the folders that are
        // actually being watched.
        updateFolderWatches();
        updatePolling();
        update();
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
    update();
}

QList<SerialPortDescription> SerialPortWatcher::systemPorts() {
    QList<SerialPortDescription> result;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        result.append({info.systemLocation(), info.portName()});
    }
    return result;
}

QList<SerialPortDescription> SerialPortWatcher::withWatchedPaths(QList<SerialPortDescription> result) const {
    for (auto it = watchedPaths_.cbegin(); it != watchedPaths_.cend(); ++it) {
        const QString& path = it.key();
        // Paths are compared as text, links unresolved: a watched /tmp/modem leading to a listed
        // /dev/ttyUSB0 is added as a second port named "modem".
        bool listed = std::any_of(result.cbegin(), result.cend(),
                                  [&](const SerialPortDescription& port) { return port.devicePath == path; });
        if (!listed && isPortPresent(path)) {
            result.append({path, QFileInfo(path).fileName()});
        }
    }
    return result;
}

void SerialPortWatcher::refresh() {
    systemPorts_ = systemPorts();
    if (scanning_) {
        scanAgain_ = true; // the one under way may have begun before this scan
    }
    update();
}

// Ports are equal only if both path and name match, so a changed name counts as one port gone and
// one arrived. Going from A, B to A, C announces B as disconnected, then C as connected.
void SerialPortWatcher::update() {
    QList<SerialPortDescription> now = withWatchedPaths(systemPorts_);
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
    // Stored before the signals, so that a slot calling availablePorts sees the new list.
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

// At most one enumeration runs at a time. Five notices during a scan set the same flag and cause
// one further scan, not five.
void SerialPortWatcher::scanInBackground() {
    if (scanning_) {
        scanAgain_ = true;
        return;
    }
    scanning_ = true;
    // The enumeration runs on the file pool; its list comes back while this watcher lives.
    platform::deliver(this, platform::offThread(platform::WorkPool::files(), [] { return systemPorts(); }),
                      [this](common::Outcome<QList<SerialPortDescription>> found) {
                          // An enumeration that failed changes nothing: the ports last seen stay.
                          backgroundScanned(found.ok() ? found.value() : systemPorts_);
                      });
}

void SerialPortWatcher::backgroundScanned(QList<SerialPortDescription> system) {
    // Cleared before update emits, so that a slot which leads to another scan can start it.
    scanning_ = false;
    systemPorts_ = std::move(system);
    update();
    emit systemScanFinished();
    if (scanAgain_) {
        // Cleared before the call, so that the follow-up scan does not ask for yet another.
        scanAgain_ = false;
        scanInBackground();
    }
}

void SerialPortWatcher::folderChanged(const QString& folder) {
    // When udev covers the system's devices, /dev may still be watched as the folder of a watched
    // path; that needs only the update below.
    if (folder == kDeviceFolder && watchesDeviceFolder_) {
        scanInBackground();
    }
    // Watched paths are checked at once, without waiting for the scan.
    update();
}

void SerialPortWatcher::pollTick() {
    if (!watchesSystemDevices()) {
        scanInBackground();
    }
    update();
}

// Brings the watched folders in line with the watched paths. Folders that do not exist are left
// out and tried again at the next update. In polling mode there is no folder watcher and nothing
// to do.
void SerialPortWatcher::updateFolderWatches() {
    if (!folderWatcher_) {
        return;
    }
    QStringList wanted;
    if (watchesDeviceFolder_) {
        wanted.append(kDeviceFolder);
    }
    for (auto it = watchedPaths_.cbegin(); it != watchedPaths_.cend(); ++it) {
        // The folder holding the link itself, not its target: /tmp/modem gives /tmp, where the
        // link is made and removed.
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

// The timer runs while the system's devices or the folder of some watched path go unwatched. If a
// path's folder is missing, ticks continue until update finds the folder and can watch it; polling
// then stops.
void SerialPortWatcher::updatePolling() {
    bool needed = !watchesSystemDevices();
    if (!needed && folderWatcher_) {
        QStringList folders = folderWatcher_->directories();
        for (auto it = watchedPaths_.cbegin(); it != watchedPaths_.cend() && !needed; ++it) {
            needed = !folders.contains(QFileInfo(it.key()).absolutePath());
        }
    }
    // A running timer is left alone, because starting it again would restart its interval and
    // frequent updates could put off the tick.
    if (needed && !pollTimer_->isActive()) {
        pollTimer_->start();
    } else if (!needed && pollTimer_->isActive()) {
        pollTimer_->stop();
    }
}

void SerialPortWatcher::udevEvent() {
    // Drained before scanning: an event that comes later fires the notifier again and gets its own
    // scan.
    udevMonitor_->drain();
    scanInBackground();
}

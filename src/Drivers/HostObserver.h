#pragma once

#include <QObject>
#include <QString>
#include <bitset>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Drivers/TextStreamFollower.h"
#include "Model/Drives/TessarineDriveActivity.h"
#include "Model/Engine/TessarineHostField.h"
#include "Model/Engine/TessarineStatistics.h"
#include "Model/MIDI/TessarineMIDIStatus.h"
#include "Model/Printer/TessarinePrinterStatus.h"
#include "Model/VirtualSerial/TessarineVirtualChannelStatus.h"
#include "Model/VirtualSerial/TessarineVirtualWindow.h"

class TessarineHost;

// The one adapter between a host's state and the views. It listens to the host, remembers which
// areas changed, and at most once per event-loop turn emits one signal per changed area; a view
// then reads what it shows through the getters. setHost() re-targets it (a transport switch): every
// area is announced once for the new host. Views connect to the signals with themselves as the
// context object, so a closed view gets nothing after. All observers of one host share one listener
// and one posted flush per turn, so ten observers cost the engine what one does.
//
// The activity log arrives as a stream: logAppended carries new text, logTrimmed says that the first
// `replaced` UTF-16 units of the text shown so far are replaced by trimMarker(), and logReset carries
// a whole new text (a new host, or a log set as a whole).
//
// Each /Z window's text arrives as a stream too, after windowsChanged in the same flush: in a turn,
// windowTextTrimmed (remove the first `removed` UTF-16 units: windows show no marker), then
// windowTextErased (remove the last `removed` units: backspaces), then windowTextAppended; or
// windowTextReset alone (a new host, a cleared window, or more change than could be placed).
// windowText() is the text as announced so far, so a view that loads it and then applies the
// signals that follow always shows the host's text.
class HostObserver : public QObject {
    Q_OBJECT
  public:
    enum class Area {
        drives,
        lamps,
        statistics,
        log,
        channels,
        windows,
        windowTexts,
        printer,
        midi,
        connection,
        count
    };

    // The observers of one session: observers made with the same group share one listener and one
    // posted flush per host. A group knows only its own observers' hosts, so an observer never joins
    // a listener left by another session for a host that was destroyed and made again at the same
    // address.
    class Group;
    static std::shared_ptr<Group> makeGroup();

    // An observer in a group of its own.
    explicit HostObserver(QObject* parent = nullptr);
    explicit HostObserver(std::shared_ptr<Group> group, QObject* parent = nullptr);
    ~HostObserver() override;

    // Listens to host from now on (null: to none). The host must outlive the observer or be
    // replaced here before it is destroyed.
    void setHost(TessarineHost* host);

    // What the views show; empty values while there is no host.
    std::vector<TessarineDriveActivity> driveActivities() const;
    TessarineStatistics statistics() const;
    QString logText() const;
    static QString trimMarker();
    // The display names of an operation code and of a status code, as the engine logs them.
    static QString operationName(quint8 code);
    static QString statusName(quint8 code);
    std::vector<TessarineVirtualChannelStatus> channels() const;
    std::vector<TessarineVirtualWindow> windows() const;
    // The window's text as announced so far (empty before its first announcement).
    QString windowText(quint8 channel) const;
    TessarinePrinterStatus printerStatus() const;
    TessarineMIDIStatus midiStatus() const;
    bool detailedOpcodeLogging() const;

    // Emits the pending signals now instead of at the end of the loop turn.
    void flush();

  signals:
    void drivesChanged();
    void lampsChanged();
    void statisticsChanged();
    void logAppended(const QString& text);
    void logTrimmed(qsizetype replaced);
    void logReset(const QString& text);
    void channelsChanged();
    void windowsChanged();
    void windowTextAppended(quint8 channel, const QString& text);
    void windowTextTrimmed(quint8 channel, qsizetype removed);
    void windowTextErased(quint8 channel, qsizetype removed);
    void windowTextReset(quint8 channel, const QString& text);
    void printerChanged();
    void midiChanged();
    void connectionChanged();

  private:
    // Which host it follows is the session's business; views read only what the getters show.
    friend class TessarineSession;
    TessarineHost* host() const { return host_; }

    class Dispatcher;
    using Areas = std::bitset<static_cast<std::size_t>(Area::count)>;

    void markAll();
    void emitPending();
    void emitLog();
    void resetLog();
    void emitWindowTexts();

    TessarineHost* host_ = nullptr;
    std::shared_ptr<Group> group_;
    // Shared by every observer of host_ in the group: it listens to the host once and posts one
    // flush per turn for all of them.
    std::shared_ptr<Dispatcher> dispatcher_;
    Areas dirty_;
    bool logReset_ = false;
    // The log as last handed on.
    TextStreamFollower logFollower_;
    // The /Z window texts as last handed on, by channel.
    std::map<quint8, TextStreamFollower> windowTexts_;
};

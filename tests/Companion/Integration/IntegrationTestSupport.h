#pragma once

// Sessions, a user interface answered by hand and a companion object over temporary folders, for the
// tests of the companion integration.

#include "Companion/CompanionDiskTransfer.h"
#include "Companion/Integration/TessarineCompanion.h"
#include "Drivers/SerialPortWatcher.h"
#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/TessarineTCPDriver.h"
#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/TessarineHost.h"

#include "FakeEnvironment.h"
#include "TemporaryFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <chrono>

#include "TestApplication.h"
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace integration_test {

// The running application (a view test's), or one made for these tests.
inline QCoreApplication& application() {
    return testApplication();
}

// A session with its document's two hosts, and a serial connection set by hand.
class FakeSession final : public CompanionSession {
  public:
    FakeSession(TessarineSession& session, TessarineHost& serial, TessarineHost& tcp,
                struct SessionState& state);
    SessionKey key() const override { return key_; }
    Transport connectionType() const override;
    TessarineHost& serialHost() override { return serial_; }
    TessarineHost& tcpHost() override { return tcp_; }
    bool serialIsConnected() const override;
    common::Uuid serialConnectionIdentity() const override;
    QString serialPortName() const override;

  private:
    SessionKey key_;
    TessarineHost& serial_;
    TessarineHost& tcp_;
    struct SessionState& state_;
};

struct SessionState {
    CompanionSession::Transport transport = CompanionSession::Transport::serial;
    bool connected = false;
    common::Uuid identity = common::Uuid::random();
    QString portName = QStringLiteral("ttyUSB0");
};

inline FakeSession::FakeSession(TessarineSession& session, TessarineHost& serial, TessarineHost& tcp,
                                SessionState& state)
    : key_(session), serial_(serial), tcp_(tcp), state_(state) {}
inline CompanionSession::Transport FakeSession::connectionType() const {
    return state_.transport;
}
inline bool FakeSession::serialIsConnected() const {
    return state_.connected;
}
inline common::Uuid FakeSession::serialConnectionIdentity() const {
    return state_.identity;
}
inline QString FakeSession::serialPortName() const {
    return state_.portName;
}

// One session: its document, whose transports are never connected, the session object the companion
// knows it by, its two hosts and its connection state.
struct Document {
    Document(FakeEnvironment& environment, SerialPortWatcher& ports)
        : document({environment.scheduler, environment.clock, environment.console, {}, {}}, ports,
                   TessarineDocument::ConnectionType::serial) {}
    TessarineDocument document;
    TessarineSession session{document};
    TessarineHost& serial = document.serialDriver().host();
    TessarineHost& tcp = document.tcpDriver().host();
    SessionState state;
};

// Sheets and choosers answered by the test.
class ScriptedUserInterface final : public CompanionUserInterface {
  public:
    struct Sheet {
        common::Uuid key;
        QObject* window = nullptr;
        Alert alert;
        std::function<void(int)> answered;
        bool open = true;
    };

    void showSheet(const common::Uuid& key, QObject* window, const Alert& alert,
                   std::function<void(int)> answered) override {
        sheets.push_back(Sheet{key, window, alert, std::move(answered), true});
        if (automaticAnswer) {
            answer(sheets.size() - 1, *automaticAnswer);
        }
    }
    void endSheet(const common::Uuid& key) override {
        for (std::size_t index = 0; index < sheets.size(); ++index) {
            if (sheets[index].key == key && sheets[index].open) {
                answer(index, abortedResponse);
            }
        }
    }
    bool isVisible(QObject* window) const override { return visible.contains(window); }
    void activateApplication(QObject* window) override {
        ++activations;
        activated = window;
    }
    void chooseDesktopEntry(const QString& title,
                            std::function<void(std::optional<QString>)> chosen) override {
        chooserTitles.append(title);
        chosen(nextChoice);
    }
    void showFolder(const QString& path) override { shownFolders.append(path); }

    void answer(std::size_t index, int response) {
        Sheet& sheet = sheets.at(index);
        sheet.open = false;
        auto callback = std::move(sheet.answered);
        callback(response);
    }
    std::size_t openSheets() const {
        std::size_t count = 0;
        for (const Sheet& sheet : sheets) {
            count += sheet.open ? 1 : 0;
        }
        return count;
    }

    std::vector<Sheet> sheets;
    std::optional<int> automaticAnswer;
    QList<QObject*> visible;
    int activations = 0;
    QObject* activated = nullptr; // the window brought to the front last
    QStringList chooserTitles;
    std::optional<QString> nextChoice;
    QStringList shownFolders;
};

class CountingEditorHost final : public CompanionEditorHost {
  public:
    explicit CountingEditorHost(std::vector<std::int64_t>& opened) : opened_(opened) {}
    void edit(std::int64_t driveNumber) override { opened_.push_back(driveNumber); }

  private:
    std::vector<std::int64_t>& opened_;
};

// Writes a desktop entry with the given keys (a missing value leaves the key out).
inline std::string writeDesktopEntry(const std::string& path,
                                     const std::map<std::string, std::string>& keys) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::ofstream out(path, std::ios::trunc);
        out << "[Desktop Entry]\nType=Application\nName=Yarrow Rozo\n";
        for (const auto& [key, value] : keys) {
            out << key << "=" << value << "\n";
        }
    }
    // Writable by its owner alone, as an installed entry is.
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    return path;
}

// Where a test keeps the companion's entry of one place: a folder of that name holding the entry under
// the companion's own name, as an application folder holds it.
inline std::string companionEntry(const TemporaryFolder& folder, const std::string& place) {
    return folder.file(place + "/com.quenbury.yarrowplus.mac.desktop");
}

// The keys of a matching companion application for version 1.2.3.
inline std::map<std::string, std::string> matchingKeys() {
    return {{"TryExec", "/bin/sh"},
            {"X-Bundle-Identifier", "com.quenbury.yarrowplus.mac"},
            {"X-YarrowCompanionProtocolVersion", "1"},
            {"X-Short-Version", "1.2.3"}};
}

// Everything one test needs: folders, documents, the user interface and the companion object.
struct Harness {
    Harness() {
        application();
        services.makeSession = [this](TessarineCompanion&,
                                      const SessionKey& key) -> std::unique_ptr<CompanionSession> {
            for (auto& document : documents) {
                if (key.get() == &document->session) {
                    return std::make_unique<FakeSession>(document->session, document->serial, document->tcp,
                                                         document->state);
                }
            }
            return nullptr;
        };
        services.makeEditorHost = [this](CompanionSession&) {
            return std::make_unique<CountingEditorHost>(editorOpenings);
        };
        services.userInterface = &userInterface;
        services.shortVersion = QStringLiteral("1.2.3");
        services.fixedApplicationLocation = QString::fromStdString(companionEntry(folder, "fixed"));
        services.registeredApplicationLocation = [this]() -> std::optional<QString> {
            ++registryLookups;
            return registered;
        };
        services.receivedDisksRoot = folder.file("data/Tessarine for Yarrow Rozo/ReceivedDisks");
    }

    TessarineCompanion& companion() {
        if (!object) {
            object = std::make_unique<TessarineCompanion>(services);
        }
        return *object;
    }

    Document& addDocument() {
        documents.push_back(std::make_unique<Document>(environment, ports));
        return *documents.back();
    }

    // The folders now under the received-disks root.
    std::vector<std::filesystem::path> transferFolders() const {
        std::vector<std::filesystem::path> found;
        std::error_code ignored;
        for (const auto& item : std::filesystem::directory_iterator(services.receivedDisksRoot, ignored)) {
            found.push_back(item.path());
        }
        return found;
    }

    TemporaryFolder folder;
    FakeEnvironment environment;
    SerialPortWatcher ports{{SerialPortWatcher::Mode::polling, std::chrono::hours(1)}};
    std::vector<std::unique_ptr<Document>> documents;
    ScriptedUserInterface userInterface;
    std::vector<std::int64_t> editorOpenings;
    std::optional<QString> registered;
    int registryLookups = 0;
    TessarineCompanion::Services services;
    std::unique_ptr<TessarineCompanion> object;
};

// Runs a task on the event loop until it ends; gives back its failure, if any. The deadline only stops
// a test that would otherwise hang.
struct Ran {
    bool finished = false;
    std::exception_ptr failure;
};

inline QCoro::Task<> capture(QCoro::Task<> task, Ran* ran) {
    try {
        co_await task;
    } catch (...) {
        ran->failure = std::current_exception();
    }
    ran->finished = true;
}

inline Ran run(QCoro::Task<> task) {
    Ran ran;
    auto running = capture(std::move(task), &ran);
    QDeadlineTimer deadline(120'000);
    while (!ran.finished && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return ran;
}

// The failure's text, "" for none.
inline std::string failureText(const std::exception_ptr& failure) {
    if (!failure) {
        return "";
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    }
}

template <typename Predicate> bool spinUntil(Predicate done, int deadlineMilliseconds = 120'000) {
    QDeadlineTimer deadline(deadlineMilliseconds);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

inline QByteArray image(std::size_t size, char fill) {
    return QByteArray(qsizetype(size), fill);
}

// A "sendDisk" request for a drive of the document's serial connection (an empty drive expected).
inline CompanionDiskTransfer::Request transferRequest(const Document& document, std::int64_t drive,
                                                      std::string name = "Adventure.dsk",
                                                      std::size_t size = 256) {
    CompanionDiskTransfer::Request request;
    request.destination = document.state.identity;
    request.drive = drive;
    request.name = std::move(name);
    request.bytes = image(size, 'a');
    return request;
}

inline QByteArray fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return QByteArray::fromStdString(bytes);
}

} // namespace integration_test

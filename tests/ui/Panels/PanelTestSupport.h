#pragma once

#include <QList>
#include <optional>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "Drivers/HostObserver.h"
#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/TessarineTCPDriver.h"
#include "FakeEnvironment.h"
#include "FakeVirtualSerialTCPNetwork.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/MIDI/TessarineMIDIBackend.h"
#include "Model/Printer/TessarinePrintSubmitter.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "ViewTestSupport.h"
#include "ui/Kit/ViewContext.h"
#include "ui/MainWindow/MainWindowCompanion.h"

// A session document on the fake engine ports and the session above it (its observer follows the
// serial host), the way the root view hands them to the panels.
struct PanelFixture {
    FakeEnvironment env;
    SerialPortWatcher ports{{SerialPortWatcher::Mode::polling, std::chrono::hours(1)}};
    std::function<std::shared_ptr<TessarineMIDIBackend>()> midiBackend;
    // The channel bridges' peers, held in memory.
    std::shared_ptr<FakeVirtualSerialTCPNetwork> network = std::make_shared<FakeVirtualSerialTCPNetwork>();
    std::unique_ptr<TessarineDocument> document;
    std::unique_ptr<TessarineSession> session;

    // The printer services are the host's: where finished jobs go, and the system printer.
    explicit PanelFixture(std::function<std::shared_ptr<TessarineMIDIBackend>()> makeMIDI = {},
                          TessarinePrinterOutputSettingsProvider printerSettings = {},
                          std::shared_ptr<TessarinePrintSubmitter> printSubmitter = {})
        : midiBackend(std::move(makeMIDI)) {
        document = std::make_unique<TessarineDocument>(
            TessarineHostEnvironment{env.scheduler, env.clock, env.console, midiBackend,
                                     std::move(printerSettings), std::move(printSubmitter), network},
            ports, TessarineDocument::ConnectionType::serial);
        session = std::make_unique<TessarineSession>(*document);
        observer().flush();
    }

    HostObserver& observer() { return session->observer(); }
    // The test program's view context carrying this session, as the root view hands it to its panels.
    ViewContext context() const { return viewTest::context().withSession(*session); }
    // A test's own context (to answer its prompts) carrying this session.
    ViewContext context(const ViewContext& base) const { return base.withSession(*session); }
    TessarineHost& host() { return document->serialDriver().host(); }
    // Hands pending host changes to the views, as the end of an event-loop turn does.
    void turn() {
        observer().flush();
        QCoreApplication::processEvents();
    }
};

// A companion integration whose availability a test sets (announced by emitting
// editorAvailableChanged); it records what the views ask of it.
class FakeCompanion final : public MainWindowCompanion {
  public:
    std::optional<QString> notice() const override { return std::nullopt; }
    void clearNotice() override {}
    std::optional<QString> statusMessage() const override { return std::nullopt; }
    void clearStatusMessage() override {}
    void registerSession(TessarineSession&) override {}
    void unregisterSession(TessarineSession&) override {}
    void attachWindow(QWidget&, TessarineSession&) override {}
    void connectionChanged() override {}
    bool editorAvailable() const override { return available; }
    void edit(int driveNumber, TessarineSession&) override { edited << driveNumber; }
    void showLibrary(TessarineSession&, int) override { ++libraries; }
    void locateYarrowRozo() override { ++locates; }
    bool available = false;
    QList<int> edited;
    int libraries = 0;
    int locates = 0;
};

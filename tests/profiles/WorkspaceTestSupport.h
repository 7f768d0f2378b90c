#pragma once

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/TessarineTCPDriver.h"
#include "FakeEnvironment.h"
#include "Model/Engine/TessarineHost.h"
#include "ProfileTestSupport.h"
#include "TemporaryFolder.h"
#include "profiles/ProfileCoding.h"
#include "profiles/TessarineWorkspaceModel.h"

// A workspace model on a profiles file in a fresh folder, with documents on fake engine services.
namespace workspaceTesting {

using Model = TessarineWorkspaceModel;

class RecordingRegistration : public SessionRegistration {
  public:
    void registerSession(TessarineSession& session) override {
        ++registered;
        last = &session;
    }
    void unregisterSession(TessarineSession& session) override {
        ++unregistered;
        last = &session;
    }
    int registered = 0;
    int unregistered = 0;
    // The session object last registered or unregistered.
    TessarineSession* last = nullptr;
};

class WorkspaceModelTest : public ::testing::Test {
  protected:
    WorkspaceModelTest() { application(); }
    ~WorkspaceModelTest() override {
        models.clear();
        // Dropped documents are deleted on a later turn; they must go before the fake environment.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Model::Services services() {
        Model::Services s;
        s.makeDocument = [this] {
            return std::make_unique<TessarineDocument>(
                TessarineHostEnvironment{env.scheduler, env.clock, env.console, {}, {}}, ports,
                TessarineDocument::ConnectionType::serial);
        };
        s.registration = &registration;
        s.openFolder = [this](const QString& folder) { opened.append(folder); };
        return s;
    }
    QString profilesFile() const { return QString::fromStdString(folder.file("profiles/Profiles.json")); }
    WorkspaceLaunch ordinaryLaunch() const {
        return {{QStringLiteral("tessarine")}, QProcessEnvironment(), QString()};
    }
    // A model on profilesFile(); saving is driven by the tests through saveChanges().
    Model& model(std::optional<bool> allowsConnections = false) {
        models.push_back(
            std::make_unique<Model>(services(), profilesFile(), allowsConnections, false, ordinaryLaunch()));
        return *models.back();
    }
    // Writes a profiles file whose one profile has these settings.
    void writeProfile(const TessarineProfileSettings& settings) {
        TessarineProfileState state = stateWithProfiles({QStringLiteral("Default")});
        state.profiles[0].settings = settings;
        QDir().mkpath(QFileInfo(profilesFile()).path());
        writeFileBytes(profilesFile(), profileCoding::encode(state));
    }
    QString image(const std::string& name) {
        return QString::fromStdString(folder.write(name, std::vector<std::uint8_t>(512, 0)));
    }

    // Outlives the documents, which go before the fake environment; made after the application
    // object, which its timer needs.
    QCoreApplication& app = application();
    SerialPortWatcher ports{{SerialPortWatcher::Mode::polling, std::chrono::hours(1)}};
    FakeEnvironment env;
    RecordingRegistration registration;
    QStringList opened;
    TemporaryFolder folder;
    std::vector<std::unique_ptr<Model>> models;
};

template <typename T> T run(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}
inline void run(QCoro::Task<> task) {
    QCoro::waitFor(std::move(task));
}

inline void setPortName(Model& model, const QString& name) {
    TessarineSerialDriver& driver = model.session()->serialDriver();
    driver.configure(name, driver.baudRate(), driver.logging());
}

} // namespace workspaceTesting

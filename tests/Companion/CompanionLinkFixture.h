#pragma once

#include "ChildProcessGroup.h"
#include "CompanionTestSupport.h"

#include "Companion/CompanionConfiguration.h"
#include "Companion/CompanionFailure.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <climits>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace companion_test {

inline std::string selfExecutable() {
    char buffer[PATH_MAX] = {};
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

inline std::string doubleExecutable() {
#ifdef COMPANION_DOUBLE_PATH
    return COMPANION_DOUBLE_PATH;
#else
    return {};
#endif
}

// A private link folder, and a desktop entry of the companion in a private XDG data folder whose TryExec
// is the program that plays the companion in a test (this test program, or the companion double).
class LinkFixture {
  public:
    explicit LinkFixture(const std::string& companionExecutable) {
        folder_ = base_.path() + "/link";
        ::mkdir(folder_.c_str(), 0700);
        std::string applications = base_.path() + "/applications";
        ::mkdir(applications.c_str(), 0700);
        std::ofstream(applications + "/" + CompanionTransport::companionBundleID + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=Yarrow Rozo\nTryExec=" << companionExecutable
            << "\nExec=" << companionExecutable << "\n";
        ::setenv("XDG_DATA_HOME", base_.path().c_str(), 1);
    }
    ~LinkFixture() {
        children_.clear();
        ::unsetenv("XDG_DATA_HOME");
    }

    // The client's view of the companion's service, and this program's own server, both trusting the
    // program named in the desktop entry.
    CompanionTransport::Configuration configuration(const std::string& socketName = "service.sock") const {
        auto configuration = CompanionTransport::Configuration::production();
        configuration.directory = folder_;
        configuration.socketName = socketName;
        configuration.timeout = 60;
        configuration.serverBundleIDs = {CompanionTransport::companionBundleID};
        configuration.clientBundleIDs = {CompanionTransport::companionBundleID};
        configuration.permittedExecutableDigests = {};
        return configuration;
    }

    std::string logPath() const { return base_.path() + "/double.log"; }

    // Starts the companion double with a scenario; role, socket and log are filled in.
    void startDouble(QJsonObject scenario, const std::string& role,
                     const std::string& socketName = "service.sock") {
        scenario["role"] = QString::fromStdString(role);
        scenario["socket"] = QString::fromStdString(folder_ + "/" + socketName);
        scenario["log"] = QString::fromStdString(logPath());
        std::string scenarioPath = base_.path() + "/scenario-" + std::to_string(children_.size()) + ".json";
        QFile file(QString::fromStdString(scenarioPath));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(scenario).toJson());
        file.close();
        ::setenv("COMPANION_DOUBLE_SCENARIO", scenarioPath.c_str(), 1);
        children_.emplace_back(std::vector<std::string>{doubleExecutable()});
    }

    // Starts the companion double serving its own software library in the link folder (its files in
    // the private XDG data folder) and waits, generously, until it listens.
    bool startOwnLibrary() {
        ::unsetenv("COMPANION_DOUBLE_SCENARIO");
        ::setenv("TESSARINE_COMPANION_FOLDER", folder_.c_str(), 1);
        children_.emplace_back(std::vector<std::string>{doubleExecutable(), "--companion-service"});
        ::unsetenv("TESSARINE_COMPANION_FOLDER");
        const std::string socket = folder_ + "/service.sock";
        auto deadline = later(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (::access(socket.c_str(), F_OK) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    int waitDouble() {
        int status = -1;
        if (!children_.empty()) {
            status = children_.back().wait();
            children_.pop_back();
        }
        return status;
    }

    std::vector<QJsonObject> log() const {
        std::vector<QJsonObject> lines;
        QFile file(QString::fromStdString(logPath()));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty())
                    lines.push_back(QJsonDocument::fromJson(line).object());
            }
        }
        return lines;
    }

    std::vector<QJsonObject> events(const QString& name) const {
        std::vector<QJsonObject> found;
        for (const QJsonObject& line : log()) {
            if (line.value("event").toString() == name)
                found.push_back(line);
        }
        return found;
    }

    // Waits (generously) until the double logged at least count lines of an event.
    bool waitForEvent(const QString& name, std::size_t count = 1) const {
        auto deadline = later(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (events(name).size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string folder() const { return folder_; }

  private:
    PrivateFolder base_;
    std::string folder_;
    std::vector<ChildProcessGroup> children_;
};

template <typename F> std::string outcomeOf(F&& operation) {
    try {
        operation();
    } catch (const CompanionTransport::Failure& failure) {
        return failure.userMessage();
    } catch (const CompanionTransport::Cancelled&) {
        return "cancelled";
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
    return "success";
}

} // namespace companion_test

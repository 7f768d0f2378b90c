#pragma once

#include "Companion/Integration/LibraryServiceStartup.h"
#include "Companion/Integration/SessionKey.h"
#include "library/SoftwareLibraryModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class CompanionLibraryAccess;
class TessarineCompanion;
class TessarineSession;

// The one software library window of the program and its opening for a session, as four explicit
// states:
// - idle: no window and no opening;
// - opening: the companion's library service is being made ready; only while that opening is still
//   the newest one and its session is still registered are the model and the window built (open);
// - open: window and model exist; showLibrary raises the window (keeping its session and drive);
// - closing: the window was closed and its model is shutting down (its tasks end and the choices are
//   sent). A showLibrary meanwhile is kept and runs as soon as the teardown has finished, so it opens
//   a new window over a new model instead of raising the one on its way out.
// The session's unregistration withdraws a pending opening and closes the window at once. Every
// opening and every teardown takes a new generation, which outdated openings and the insertions of an
// old window find changed. The window's insertions are commands of its session: one disk goes into the
// drive the picker showed when it was asked for, and is dropped if the picker moved before the file
// was read; a set is dropped unless the window is still on screen when it would be mounted. Holds no widget
// itself: the window, which owns its model, comes from the factory it is given, and the controller keeps both
// only as long as the window exists. Main thread.
class LibraryWindowController final : public QObject {
  public:
    static constexpr const char* unavailableNotice =
        "Install or locate the matching Yarrow Rozo app to use its disk library.";

    // The drive the window's picker shows and sets.
    struct DriveBinding {
        std::function<int()> read;
        std::function<void(int)> write;
    };
    // What one opening gives its window: the model's two inserters, which act only while the opening is
    // current, and the drive binding.
    struct Opening {
        library::SoftwareLibraryModel::InsertDiskSet insertDiskSet;
        library::SoftwareLibraryModel::InsertDisk insertDisk;
        DriveBinding drive;
    };
    // A window made for an opening and the model it owns (deleted with the window).
    struct Made {
        QObject* window = nullptr;
        library::SoftwareLibraryModel* model = nullptr;
    };
    struct Services {
        LibraryServiceStartup::Ports startup;
        // Makes the window over a new model of its own (sending every library request to the
        // companion's service), centres it the first time and shows it.
        std::function<Made(Opening opening)> open;
        // Shows, raises and activates the window.
        std::function<void(QObject* window)> present;
        // Closes the window (its will-close reaches windowWillClose).
        std::function<void(QObject* window)> close;
    };

    enum class State { idle, opening, open, closing };

    LibraryWindowController(TessarineCompanion& companion, Services services, QObject* parent = nullptr);
    ~LibraryWindowController() override;

    void showLibrary(TessarineSession& session, int drive);
    // The window is about to close: the model shuts down, then window, model and session are forgotten.
    void windowWillClose(QObject* window);

    QObject* window() const { return window_; }
    library::SoftwareLibraryModel* model() const { return model_; }
    TessarineSession* session() const { return session_.get(); }
    int drive() const { return drive_; }
    State state() const { return state_; }
    bool isOpening() const { return state_ == State::opening; }

    // Called when the window opened, or window and model were forgotten.
    void setStateChanged(std::function<void()> changed) { stateChanged_ = std::move(changed); }

  private:
    void stateChanged() {
        if (stateChanged_) {
            stateChanged_();
        }
    }
    QCoro::Task<> open(std::string desktopEntry, SessionKey session, std::uint64_t generation,
                       common::CancellationSource cancellation);
    void build(const SessionKey& session, std::uint64_t generation);
    void teardown(TessarineSession* session);
    // Shuts the model down (its tasks end and the choices are sent), then deletes the window and the
    // model with it; a window still current and closing is forgotten first.
    static QCoro::Task<> retire(QPointer<LibraryWindowController> self, QPointer<QObject> window,
                                QPointer<library::SoftwareLibraryModel> model);
    // The window and model of a finished close or teardown are forgotten: idle, then a showLibrary
    // that came meanwhile runs.
    void becomeIdle();
    // Whether the window of this opening is still the current one, over a registered session.
    bool isCurrent(const SessionKey& session, std::uint64_t generation) const;
    bool windowVisible() const;

    QPointer<TessarineCompanion> companion_;
    Services services_;
    QPointer<QObject> window_;
    QPointer<library::SoftwareLibraryModel> model_;
    SessionKey session_;
    int drive_ = 0;
    std::uint64_t generation_ = 0;
    State state_ = State::idle;
    // A showLibrary that came while the window was closing: its session and drive.
    struct Reopen {
        SessionKey session;
        int drive = 0;
    };
    std::optional<Reopen> reopen_;
    common::CancellationSource openingCancellation_;
    std::function<void()> stateChanged_;
};

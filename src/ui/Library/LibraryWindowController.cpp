#include "ui/Library/LibraryWindowController.h"

#include "Companion/CompanionFailure.h"
#include "Companion/CompanionLibraryAccess.h"
#include "Companion/Integration/TessarineCompanion.h"
#include "Drivers/TessarineSession.h"
#include "library/SoftwareLibraryModel.h"
#include "platform/UserMessage.h"

LibraryWindowController::LibraryWindowController(TessarineCompanion& companion, Services services,
                                                 QObject* parent)
    : QObject(parent), companion_(&companion), services_(std::move(services)) {
    connect(&companion, &TessarineCompanion::sessionUnregistered, this, &LibraryWindowController::teardown);
}

LibraryWindowController::~LibraryWindowController() {
    openingCancellation_.cancel();
    delete window_.data(); // the program's end: its views go before the model
}

namespace {

// Ends an insertion that is no longer current; nothing has changed yet when it throws.
QCoro::Task<> ensure(bool current) {
    if (!current) {
        throw common::OperationCancelled();
    }
    co_return;
}

// A set's last check before mounting: the catalog still offers it, then the window is still current.
QCoro::Task<> ensureBeforeMounting(std::function<QCoro::Task<>()> checkCatalog,
                                   std::function<bool()> current) {
    if (checkCatalog) {
        QCoro::Task<> checking = checkCatalog();
        co_await checking;
    }
    if (!current()) {
        throw common::OperationCancelled();
    }
}

} // namespace

bool LibraryWindowController::isCurrent(const SessionKey& session, std::uint64_t generation) const {
    return session && companion_ && generation_ == generation && session_ == session &&
           companion_->isRegistered(session);
}

bool LibraryWindowController::windowVisible() const {
    return window_ && window_->property("visible").toBool();
}

void LibraryWindowController::showLibrary(TessarineSession& session, int drive) {
    if (!companion_) {
        return;
    }
    companion_->registerSession(session);
    const std::optional<QString> location = companion_->applicationLocation();
    if (!companion_->editorAvailable() || !location) {
        companion_->setNotice(QString::fromUtf8(unavailableNotice));
        return;
    }
    switch (state_) {
    case State::open:
        // The open window keeps the session and the drive it was opened with.
        services_.present(window_);
        return;
    case State::closing:
        // The window on its way out is not shown again: a new one opens once it has gone.
        reopen_ = Reopen{session, drive};
        return;
    case State::idle:
    case State::opening:
        break;
    }
    session_ = session;
    drive_ = drive;
    ++generation_;
    state_ = State::opening;
    // A running opening is not cancelled: it finds its generation outdated and builds nothing. It
    // shares the newer opening's cancellation, so that the controller's end or a teardown withdraws
    // every opening still running, outdated ones included.
    if (openingCancellation_.isCancelled()) {
        openingCancellation_ = common::CancellationSource();
    }
    open(location->toStdString(), session_, generation_, openingCancellation_);
}

QCoro::Task<> LibraryWindowController::open(std::string desktopEntry, SessionKey session,
                                            std::uint64_t generation,
                                            common::CancellationSource cancellation) {
    QPointer<LibraryWindowController> self(this);
    const LibraryServiceStartup startup(services_.startup);
    std::optional<QString> failure;
    try {
        QCoro::Task<> ensuring = startup.ensureLibraryService(std::move(desktopEntry), cancellation);
        co_await ensuring;
    } catch (const common::OperationCancelled&) {
        failure = QString(); // withdrawn: no notice of its own
    } catch (const std::exception& error) {
        failure = userMessage(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        if (!failure->isEmpty() && self->companion_) {
            self->companion_->setNotice(*failure);
        }
        if (self->generation_ == generation) {
            self->session_ = {};
            self->becomeIdle();
        }
        co_return;
    }
    const bool current = self->generation_ == generation && session && self->session_ == session &&
                         self->companion_ && self->companion_->isRegistered(session);
    if (current) {
        self->build(session, generation);
    } else if (self->generation_ == generation) {
        self->session_ = {};
        self->becomeIdle();
    }
}

void LibraryWindowController::build(const SessionKey& session, std::uint64_t generation) {
    // The insertions act only while this opening's generation is current and its session registered.
    QPointer<LibraryWindowController> self(this);
    auto current = [self, session, generation] { return self && self->isCurrent(session, generation); };
    library::SoftwareLibraryModel::InsertDiskSet insertSet =
        [session, current, self](std::vector<QUrl> files,
                                 std::function<QCoro::Task<>()> check) -> QCoro::Task<> {
        TessarineSession* target = session.get();
        if (!current() || !target) {
            throw common::OperationCancelled();
        }
        ReceivedDiskInserter::Check stillCurrent = [current] { return ensure(current()); };
        ReceivedDiskInserter::Check beforeMounting = [check, current, self] {
            return ensureBeforeMounting(check,
                                        [current, self] { return current() && self->windowVisible(); });
        };
        QCoro::Task<> inserting = target->insertReceivedDiskSet(std::move(files), std::move(stillCurrent),
                                                                std::move(beforeMounting));
        co_await inserting;
    };
    library::SoftwareLibraryModel::InsertDisk insertOne = [session, current,
                                                           self](QUrl file) -> QCoro::Task<> {
        TessarineSession* target = session.get();
        if (!current() || !target) {
            throw common::OperationCancelled();
        }
        // The drive the picker shows now; the disk is dropped if the picker moves before it is read.
        const int drive = self->drive_;
        ReceivedDiskInserter::Check stillCurrent = [current, self, drive] {
            return ensure(current() && self->drive_ == drive);
        };
        QCoro::Task<> inserting = target->insertReceivedDisk(std::move(file), drive, std::move(stillCurrent));
        co_await inserting;
    };
    DriveBinding binding{[self] { return self ? self->drive_ : 0; },
                         [self](int drive) {
                             if (self) {
                                 self->drive_ = drive;
                             }
                         }};
    const Made made = services_.open(Opening{std::move(insertSet), std::move(insertOne), std::move(binding)});
    window_ = made.window;
    model_ = made.model;
    companion_->setLibraryWindow(window_);
    state_ = State::open;
    stateChanged();
}

void LibraryWindowController::windowWillClose(QObject* window) {
    if (state_ != State::open || window != window_) {
        return;
    }
    state_ = State::closing;
    retire(QPointer<LibraryWindowController>(this), window_, model_);
}

QCoro::Task<> LibraryWindowController::retire(QPointer<LibraryWindowController> self,
                                              QPointer<QObject> window,
                                              QPointer<library::SoftwareLibraryModel> model) {
    if (model) {
        QCoro::Task<> stopping = model->shutdown();
        co_await stopping;
    }
    // A teardown meanwhile has already forgotten the window (and perhaps opened another).
    const bool forget = self && self->state_ == State::closing && self->window_ == window;
    if (window) {
        window->deleteLater();
    }
    if (forget) {
        self->window_ = nullptr;
        self->model_ = nullptr;
        self->session_ = {};
        if (self->companion_) {
            self->companion_->setLibraryWindow(nullptr);
        }
        self->becomeIdle();
    }
}

void LibraryWindowController::teardown(TessarineSession* session) {
    if (reopen_ && reopen_->session.get() == session) {
        reopen_.reset();
    }
    if (!session || session != session_.get()) {
        return;
    }
    ++generation_;
    openingCancellation_.cancel();
    QPointer<QObject> window = window_;
    QPointer<library::SoftwareLibraryModel> model = model_;
    window_ = nullptr;
    model_ = nullptr;
    session_ = {};
    if (companion_) {
        companion_->setLibraryWindow(nullptr);
    }
    if (window) {
        services_.close(window); // its will-close finds the window already forgotten
    }
    retire(nullptr, window, model);
    becomeIdle();
}

void LibraryWindowController::becomeIdle() {
    state_ = State::idle;
    stateChanged();
    if (reopen_) {
        const Reopen reopen = *std::exchange(reopen_, std::nullopt);
        if (TessarineSession* session = reopen.session.get()) {
            showLibrary(*session, reopen.drive);
        }
    }
}

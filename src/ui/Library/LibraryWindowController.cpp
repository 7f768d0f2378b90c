#include "ui/Library/LibraryWindowController.h"

#include "Companion/CompanionFailure.h"
#include "Companion/CompanionLibraryAccess.h"
#include "Companion/Integration/TessarineCompanion.h"
#include "library/SoftwareLibraryModel.h"
#include "platform/UserMessage.h"

LibraryWindowController::LibraryWindowController(TessarineCompanion& companion, Services services,
                                                 QObject* parent)
    : QObject(parent), companion_(&companion), services_(std::move(services)) {
    insertion_ = std::make_unique<LibraryDiskInsertion>(companion, [this] { return target(); });
    connect(&companion, &TessarineCompanion::documentUnregistered, this, &LibraryWindowController::teardown);
}

LibraryWindowController::~LibraryWindowController() {
    openingCancellation_.cancel();
    delete window_.data(); // the program's end: its views go before the model
}

LibraryInsertionTarget LibraryWindowController::target() const {
    LibraryInsertionTarget target;
    target.drive = drive_;
    target.generation = generation_;
    target.document = document_;
    if (auto* widget = qobject_cast<QObject*>(window_.data())) {
        target.windowVisible = widget->property("visible").toBool();
    }
    return target;
}

void LibraryWindowController::showLibrary(QObject* document, int drive) {
    if (!companion_ || !document) {
        return;
    }
    companion_->registerDocument(document);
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
        reopen_ = Reopen{document, drive};
        return;
    case State::idle:
    case State::opening:
        break;
    }
    document_ = document;
    drive_ = drive;
    ++generation_;
    state_ = State::opening;
    // A running opening is not cancelled: it finds its generation outdated and builds nothing.
    openingCancellation_ = common::CancellationSource();
    open(location->toStdString(), document, generation_, openingCancellation_);
}

QCoro::Task<> LibraryWindowController::open(std::string desktopEntry, QPointer<QObject> document,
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
            self->document_ = nullptr;
            self->becomeIdle();
        }
        co_return;
    }
    const bool current = self->generation_ == generation && document && self->document_ == document &&
                         self->companion_ && self->companion_->isRegistered(document);
    if (current) {
        self->build(document, generation);
    } else if (self->generation_ == generation) {
        self->document_ = nullptr;
        self->becomeIdle();
    }
}

void LibraryWindowController::build(QObject* document, std::uint64_t generation) {
    // The insertions act only while this opening's generation is current and its session registered.
    QPointer<LibraryWindowController> self(this);
    QPointer<QObject> session(document);
    auto stillCurrent = [self, session, generation] {
        if (!self || !session || !self->companion_ || self->generation_ != generation ||
            !self->companion_->isRegistered(session)) {
            throw common::OperationCancelled();
        }
    };
    library::SoftwareLibraryModel::InsertDiskSet insertSet =
        [self, session, stillCurrent](std::vector<QUrl> files,
                                      std::function<QCoro::Task<>()> check) -> QCoro::Task<> {
        stillCurrent();
        QCoro::Task<> inserting =
            self->insertion_->mountLibraryDiskSet(std::move(files), session, std::move(check));
        co_await inserting;
    };
    library::SoftwareLibraryModel::InsertDisk insertOne = [self, session,
                                                           stillCurrent](QUrl file) -> QCoro::Task<> {
        stillCurrent();
        QCoro::Task<> inserting = self->insertion_->mountLibraryDisk(std::move(file), session);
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
        self->document_ = nullptr;
        if (self->companion_) {
            self->companion_->setLibraryWindow(nullptr);
        }
        self->becomeIdle();
    }
}

void LibraryWindowController::teardown(QObject* document) {
    if (reopen_ && reopen_->document == document) {
        reopen_.reset();
    }
    if (!document || document != document_) {
        return;
    }
    ++generation_;
    openingCancellation_.cancel();
    QPointer<QObject> window = window_;
    QPointer<library::SoftwareLibraryModel> model = model_;
    window_ = nullptr;
    model_ = nullptr;
    document_ = nullptr;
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
        if (reopen.document) {
            showLibrary(reopen.document, reopen.drive);
        }
    }
}

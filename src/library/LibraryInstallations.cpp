// The library model's installations through the companion application, and the disk preparation that
// has the companion export an installed release's disks and hands them to the inserters.
#include "library/LibraryInstallations.h"

#include "library/SoftwareLibraryModel.h"

#include "Companion/CompanionFailure.h"
#include "Companion/CompanionLibraryRevisionAccess.h"
#include "library/LibraryFailureText.h"
#include "library/LibraryPause.h"
#include "platform/UserMessage.h"

#include <QTimer>
#include <cmath>

namespace library {

namespace {

// What the catalog side takes of an answer: its catalog snapshot, moved out, with the error and the
// revision. The parsed catalog (tens of MiB) is then let go of by the catalog's decoding worker,
// not freed with a copy on the main thread; the rest of the answer (progress, disks, the exported
// disk) stays with the caller.
CompanionLibraryResponse takeCatalogPart(CompanionLibraryResponse& answer) {
    CompanionLibraryResponse part;
    part.snapshot = std::move(answer.snapshot);
    // Cleared after the move, so that the caller's answer does not keep a moved-from snapshot.
    answer.snapshot.reset();
    part.errorMessage = answer.errorMessage;
    part.catalogRevision = answer.catalogRevision;
    part.catalogFailure = answer.catalogFailure;
    return part;
}
using Operation = CompanionLibraryRequest::Operation;

// Requests about a release are built here, so each carries the catalog token its work began with.
CompanionLibraryRequest releaseRequest(Operation operation, const std::string& releaseID,
                                       const std::optional<common::Uuid>& token) {
    CompanionLibraryRequest request = CompanionLibraryRequest::forOperation(operation);
    request.releaseID = releaseID;
    return request.expecting(token);
}

QString refreshText() {
    return QString::fromStdString(
        CompanionCatalogFailure::text(CompanionCatalogFailure::Kind::refreshRequired));
}
} // namespace

// The scheduler is kept by address and must stay alive while an installation polls. The guard may
// be null; installing, removing and disk preparation then return without sending a request.
LibraryInstallations::LibraryInstallations(SoftwareLibraryModel& catalog,
                                           std::shared_ptr<CompanionLibraryRevisionAccess> guard,
                                           InsertDiskSet onInsertDiskSet, InsertDisk onInsertDisk,
                                           common::Scheduler& scheduler)
    : catalog_(catalog), guard_(std::move(guard)), insertCompanionDisk_(std::move(onInsertDisk)),
      insertCompanionDiskSet_(std::move(onInsertDiskSet)), scheduler_(&scheduler) {}

// A release with a single disk is no set, even when a set inserter is present. The label and
// prepareCompanionDisk both ask here, so the button's text matches what a launch does.
bool LibraryInstallations::insertsCompanionDiskSet(const SoftwareLibraryRelease& release) const {
    if (!insertCompanionDiskSet_) {
        return false;
    }
    const auto owned = release.ownedGame(); // kept whole while its disks are counted
    return owned && owned->disks.size() > 1;
}

QString LibraryInstallations::launchLabel(const SoftwareLibraryRelease& release, bool installed) const {
    if (insertsCompanionDiskSet(release)) {
        return installed ? QStringLiteral("Insert Disk Set\u2026")
                         : QStringLiteral("Download & Insert Disk Set\u2026");
    }
    if (guard_) {
        return installed ? QStringLiteral("Insert Disk\u2026") : QStringLiteral("Download & Insert\u2026");
    }
    return QStringLiteral("Insert Disk\u2026");
}

// An open choice carries the token of the catalog it was made from, and prepareCompanionDisk would
// turn it away after a change. It is closed at once and the user is told to refresh.
void LibraryInstallations::catalogRevisionChanged() {
    if (mediaChoice_) {
        mediaChoice_.reset();
        launchError_ = refreshText();
        emit changed();
    }
}

// Cancels the launch and waits for it before turning to the installation. The object may be
// destroyed during the first wait, so self is tested before a member is used again.
QCoro::Task<> LibraryInstallations::stop() {
    QPointer<LibraryInstallations> self(this);
    if (launchTask_) {
        launchTask_->cancel();
        LibraryTask::End launchEnded{launchTask_};
        co_await launchEnded;
    }
    if (!self) {
        co_return;
    }
    cancelInstallation();
    if (installationTask_) {
        LibraryTask::End installationEnded{installationTask_};
        co_await installationEnded;
    }
}

// ---- Installation ----------------------------------------------------------------------------------

void LibraryInstallations::install(const SoftwareLibraryRelease& release, bool playAfter) {
    if (installingReleaseID_ || catalog_.recoveringInstallations() || launchBusy_ || mediaChoice_ ||
        !guard_) {
        return;
    }
    installCompanion(release, playAfter);
}

// Clears the outcome of the last launch, then goes through the install request even for a release
// that is already installed. If the first answer reports no running installation, the polling ends
// there and the disk is prepared.
void LibraryInstallations::play(const SoftwareLibraryRelease& release) {
    if (!insertCompanionDisk_) {
        return;
    }
    launchError_.reset();
    launchMessage_.reset();
    emit changed();
    install(release, true);
}

void LibraryInstallations::installCompanion(const SoftwareLibraryRelease& release, bool insertAfter) {
    if (!guard_ || release.mediaType != "disk") {
        return;
    }
    // Taken once, so that the install request, the status requests and the disk preparation that
    // may follow all name the same catalog revision.
    const std::optional<common::Uuid> token = catalog_.displayedToken();
    if (!catalog_.isCurrentCompanionRelease(release)) {
        installationErrors_[release.id] = refreshText();
        emit changed();
        return;
    }
    installationErrors_.erase(release.id);
    installationNotice_.reset();
    installingReleaseID_ = release.id;
    installProgress_.reset();
    // Marks this run as the current one; a run that wakes up later compares its own value and sees
    // that it was replaced.
    installationGeneration_ = common::Uuid::random();
    installationTask_ = std::make_shared<LibraryTask>();
    // The release id and the task are set before the signal, so a slot that calls install again is
    // turned away and one that calls cancelInstallation finds something to cancel.
    emit changed();
    runInstallation(QPointer<LibraryInstallations>(this), installationTask_, installationGeneration_, release,
                    token, insertAfter);
}

// The parameters are values because the caller does not wait: they live in the coroutine's frame,
// where a reference could outlast its object. After each wait, self is tested before a member is
// used.
QCoro::Task<> LibraryInstallations::runInstallation(QPointer<LibraryInstallations> self,
                                                    std::shared_ptr<LibraryTask> task,
                                                    common::Uuid generation, SoftwareLibraryRelease release,
                                                    std::optional<common::Uuid> token, bool insertAfter) {
    const std::shared_ptr<CompanionLibraryRevisionAccess> guard = self->guard_;
    common::Scheduler* scheduler = self->scheduler_;
    const common::CancellationToken cancel = task->token();
    std::exception_ptr failure;
    bool overtaken = false;
    try {
        CompanionLibraryRequest request = releaseRequest(Operation::install, release.id, token);
        // The first round sends the install request and later rounds ask for its status, with a
        // pause between them, until an answer no longer reports isInstalling. An installation
        // finished at once therefore takes a single request.
        for (;;) {
            QCoro::Task<CompanionLibraryResponse> call = guard->libraryRequest(request);
            CompanionLibraryResponse answer = co_await call;
            cancel.throwIfCancelled();
            if (!self || self->installationGeneration_ != generation) {
                overtaken = true; // another run took over: this one publishes nothing
                break;
            }
            // Only the catalog part is moved out; progress and isInstalling are still read from
            // the answer below.
            QCoro::Task<> accepting = self->catalog_.acceptCompanion(takeCatalogPart(answer));
            co_await accepting;
            if (!self) {
                overtaken = true;
                break;
            }
            self->installProgress_ = answer.progress;
            emit self->changed();
            if (!answer.isInstalling) {
                break;
            }
            LibraryPause pause(*scheduler, installPollInterval, cancel);
            co_await pause;
            request = releaseRequest(Operation::installStatus, release.id, token);
        }
        if (!overtaken) {
            // The end of polling alone does not count as success. The catalog has just accepted
            // the last answer, so the release must now be among the installed ones.
            if (self->catalog_.state().installedReleases().count(release.id) == 0) {
                throw CompanionLibraryFailure(
                    "The installation did not complete. Your existing files have been preserved.");
            }
            // The installing id is still set here, so another install or removal is refused until
            // the disk is handled. The preparation gets this task's token, so cancelInstallation
            // stops it as well.
            if (insertAfter) {
                QCoro::Task<> preparing = self->prepareCompanionDisk(release, std::nullopt, token, cancel);
                co_await preparing;
            }
        }
    } catch (...) { // the task's entry: the failure is reported below, as the model's notice or error
        failure = std::current_exception();
    }
    if (self && failure) {
        // The token is asked first, because a request cut short by cancelling may fail with an
        // exception of another type; it still counts as cancelled and shows the notice instead of
        // an error.
        if (cancel.isCancelled() || isCancellation(failure)) {
            self->installationNotice_ = canceledNotice;
        } else {
            self->installationErrors_[release.id] = userMessage(failure);
        }
        emit self->changed();
    }
    // Only the current run clears these fields; an overtaken one would wipe the state of the run
    // that replaced it.
    if (self && self->installationGeneration_ == generation) {
        self->installingReleaseID_.reset();
        self->installProgress_.reset();
        self->installationTask_.reset();
        emit self->changed();
    }
    // Reached after success, failure and overtaking alike, and also when the object is gone, so
    // whoever waits for the task is not left waiting on those paths.
    task->finish();
}

// The token ends the polling on this side, while the separate request asks the companion to stop
// its own work on the release.
void LibraryInstallations::cancelInstallation() {
    if (installationTask_) {
        installationTask_->cancel();
    }
    if (guard_ && installingReleaseID_) {
        sendCancel(guard_, *installingReleaseID_, catalog_.displayedToken());
    }
}

// Uses no member and takes its arguments by value, so the request can run to its end after the
// object that sent it is gone.
QCoro::Task<> LibraryInstallations::sendCancel(std::shared_ptr<CompanionLibraryRevisionAccess> guard,
                                               std::string releaseID, std::optional<common::Uuid> token) {
    try {
        CompanionLibraryRequest request = releaseRequest(Operation::cancelInstallation, releaseID, token);
        QCoro::Task<CompanionLibraryResponse> call = guard->libraryRequest(request);
        co_await call; // the answer and any failure are of no use
    } catch (const std::exception&) {
    }
}

QCoro::Task<> LibraryInstallations::removeInstallation(std::string releaseID,
                                                       std::optional<common::Uuid> expectedCompanionToken) {
    if (installingReleaseID_ || launchBusy_ || mediaChoice_ || !guard_) {
        co_return;
    }
    QPointer<LibraryInstallations> self(this);
    const std::shared_ptr<CompanionLibraryRevisionAccess> guard = guard_;
    // A token given by the caller wins over the displayed one, which ties the removal to the
    // catalog the caller was looking at even if another is shown by now.
    const std::optional<common::Uuid> token =
        expectedCompanionToken ? expectedCompanionToken : catalog_.displayedToken();
    std::exception_ptr failure;
    try {
        CompanionLibraryRequest request = releaseRequest(Operation::removeInstallation, releaseID, token);
        QCoro::Task<CompanionLibraryResponse> call = guard->libraryRequest(request);
        CompanionLibraryResponse answer = co_await call;
        if (self) {
            // The whole answer is handed over, since nothing else in it is read here, unlike in
            // runInstallation.
            QCoro::Task<> accepting = self->catalog_.acceptCompanion(std::move(answer));
            co_await accepting;
        }
    } catch (...) { // the task's entry: the failure is reported below, as the model's notice or error
        failure = std::current_exception();
    }
    if (self && failure) {
        self->installationErrors_[releaseID] = userMessage(failure);
        emit self->changed();
    }
}

// ---- Disk preparation and launch -------------------------------------------------------------------

void LibraryInstallations::setMediaChoice(std::optional<LibraryMediaChoice> choice) {
    mediaChoice_ = std::move(choice);
    emit changed();
}

void LibraryInstallations::chooseLaunchMember(const std::string& path, const LibraryMediaChoice& choice) {
    if (launchBusy_) {
        return;
    }
    // The choice and the path may be parts of the choice held here, which goes now: what the launch
    // needs is copied first.
    SoftwareLibraryRelease release = choice.release;
    std::string member = path;
    const std::optional<common::Uuid> token = choice.companionToken;
    // Closed before the launch starts, because install and removeInstallation refuse to work while
    // a choice is open. Without a guard, closing it is all that happens.
    mediaChoice_.reset();
    emit changed();
    if (!guard_) {
        return;
    }
    launchTask_ = std::make_shared<LibraryTask>();
    // The member is only a wish: prepareCompanionDisk fetches the list of disks again and takes
    // this path only if it is still listed.
    runLaunch(QPointer<LibraryInstallations>(this), launchTask_, std::move(release), std::move(member),
              token);
}

QCoro::Task<> LibraryInstallations::runLaunch(QPointer<LibraryInstallations> self,
                                              std::shared_ptr<LibraryTask> task,
                                              SoftwareLibraryRelease release, std::string path,
                                              std::optional<common::Uuid> token) {
    if (self) {
        QCoro::Task<> preparing = self->prepareCompanionDisk(std::move(release), path, token, task->token());
        co_await preparing;
    }
    // Also reached when the preparation returned early, so that stop can get past its wait for
    // this task.
    task->finish();
}

// Reaches only a launch started from a disk choice; the preparation that follows an installation
// listens to the installation's token.
void LibraryInstallations::stopAutomaticLoading() {
    if (launchTask_) {
        launchTask_->cancel();
    }
}

// Asks the companion for the release's disks, then inserts the full set, inserts one disk, or
// opens a choice. Failures from the requests and inserters end in launchError_ and are not thrown,
// so a caller cannot tell from the return whether a disk was inserted.
QCoro::Task<> LibraryInstallations::prepareCompanionDisk(SoftwareLibraryRelease release,
                                                         std::optional<std::string> selectedMember,
                                                         std::optional<common::Uuid> expectedToken,
                                                         common::CancellationToken cancel) {
    if (!guard_ || !insertCompanionDisk_ || release.mediaType != "disk") {
        co_return;
    }
    // Two absent tokens compare equal, so a catalog without a token passes the first test and the
    // release check decides.
    if (expectedToken != catalog_.displayedToken() || !catalog_.isCurrentCompanionRelease(release)) {
        launchError_ = refreshText();
        emit changed();
        co_return;
    }
    // Set before the first wait; until it is cleared at the end, install, removeInstallation and
    // chooseLaunchMember refuse to start.
    launchBusy_ = true;
    launchError_.reset();
    launchMessage_.reset();
    emit changed();

    QPointer<LibraryInstallations> self(this);
    const std::shared_ptr<CompanionLibraryRevisionAccess> guard = guard_;
    // Copies keep the inserters alive while their coroutines run, even if this object is destroyed
    // in the meantime.
    const InsertDisk insertOne = insertCompanionDisk_;
    const InsertDiskSet insertSet = insertCompanionDiskSet_;
    std::exception_ptr failure;
    std::optional<QString> message;
    try {
        CompanionLibraryRequest request = releaseRequest(Operation::diskMembers, release.id, expectedToken);
        QCoro::Task<CompanionLibraryResponse> call = guard->libraryRequest(request);
        CompanionLibraryResponse answer = co_await call;
        cancel.throwIfCancelled();
        if (!self) {
            // Leaves through the catch below; the test of self after it then returns without
            // touching a member.
            throw CompanionTransport::Cancelled();
        }
        QCoro::Task<> accepting = self->catalog_.acceptCompanion(takeCatalogPart(answer));
        co_await accepting;
        if (!self) {
            throw CompanionTransport::Cancelled();
        }
        const std::vector<CompanionLibraryDisk> candidates =
            answer.disks.value_or(std::vector<CompanionLibraryDisk>{});
        if (self->insertsCompanionDiskSet(release)) {
            const auto owned = release.ownedGame(); // kept whole while its disks are read
            std::vector<std::string> expected;
            for (const auto& disk : owned->disks) {
                expected.push_back(disk.path);
            }
            std::vector<std::string> returned;
            for (const auto& disk : candidates) {
                returned.push_back(disk.path);
            }
            // The order counts as well as the content, because a disk's place in the list decides
            // its drive: "b", "a" is refused where "a", "b" is expected. The receipt must also
            // name this release and the same package digest.
            if (returned != expected || !answer.receipt || answer.receipt->releaseID != release.id ||
                answer.receipt->packageSHA256 != release.packageSHA256) {
                throw CompanionLibraryFailure("Yarrow Rozo did not return the complete reviewed disk set.");
            }
            std::vector<QUrl> copies;
            // All copies are exported before the inserter is called once with the whole list, so a
            // failed export leaves no part of the set inserted.
            for (const std::string& path : expected) {
                QCoro::Task<QUrl> exporting = self->exportCompanionDisk(release, path, expectedToken, cancel);
                QUrl copy = co_await exporting;
                copies.push_back(copy);
                if (!self) {
                    throw CompanionTransport::Cancelled();
                }
            }
            // Passed along and not run here, so that the inserter can test the catalog at a moment
            // of its own choosing.
            std::function<QCoro::Task<>()> check = self->catalogCheck(expectedToken, cancel);
            QCoro::Task<> inserting = insertSet(std::move(copies), std::move(check));
            co_await inserting;
            // Drives count from zero, so three disks are announced as TS0 to TS2; a set has at
            // least two disks, so the subtraction cannot wrap.
            message = QStringLiteral(
                          "Disk set inserted in TS0\u2013TS%1. Follow the loading instructions on your CoCo.")
                          .arg(expected.size() - 1);
        } else {
            std::optional<std::string> chosen;
            // A selected member that is no longer listed is dropped without an error. If "b" was
            // selected and only "a" is listed, "a" is taken; if "a" and "c" are listed, a new
            // choice opens.
            if (selectedMember &&
                std::any_of(candidates.begin(), candidates.end(),
                            [&](const CompanionLibraryDisk& d) { return d.path == *selectedMember; })) {
                chosen = selectedMember;
            } else if (candidates.size() == 1) {
                chosen = candidates.front().path;
            } else if (candidates.empty()) {
                throw CompanionLibraryFailure("This installation has no supported floppy disk image.");
            } else if (!answer.receipt) {
                throw CompanionLibraryFailure("Yarrow Rozo did not return the installation record.");
            } else {
                // Keeps the token of this preparation, so the launch made from the choice is
                // checked against the catalog the disks were listed for. The signal at the end of
                // the method announces it.
                LibraryMediaChoice choice;
                choice.id = common::Uuid::random();
                choice.release = release;
                choice.receipt = *answer.receipt;
                choice.candidates = candidates;
                choice.companionToken = expectedToken;
                self->mediaChoice_ = std::move(choice);
            }
            if (chosen) {
                QCoro::Task<QUrl> exporting =
                    self->exportCompanionDisk(release, *chosen, expectedToken, cancel);
                QUrl copy = co_await exporting;
                QCoro::Task<> inserting = insertOne(copy);
                co_await inserting;
                message =
                    QStringLiteral("The disk is inserted. Follow the loading instructions on your CoCo.");
            }
        }
    } catch (...) { // the task's entry: the failure is reported below, as the model's notice or error
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // A cancelled launch leaves no error behind.
    if (failure && !cancel.isCancelled() && !isCancellation(failure)) {
        self->launchError_ = userMessage(failure);
    }
    // No message is set when a choice was opened, since no disk has been inserted yet.
    if (!failure && message) {
        self->launchMessage_ = message;
    }
    self->launchBusy_ = false;
    emit self->changed();
}

// Has the companion copy one disk out of the installed release and returns the address of that
// copy. Failures are thrown, and prepareCompanionDisk turns them into the launch error.
QCoro::Task<QUrl> LibraryInstallations::exportCompanionDisk(SoftwareLibraryRelease release, std::string path,
                                                            std::optional<common::Uuid> token,
                                                            common::CancellationToken cancel) {
    if (!guard_) {
        throw CompanionTransport::Cancelled();
    }
    QPointer<LibraryInstallations> self(this);
    const std::shared_ptr<CompanionLibraryRevisionAccess> guard = guard_;
    CompanionLibraryRequest request = releaseRequest(Operation::exportDisk, release.id, token);
    request.memberPath = path;
    QCoro::Task<CompanionLibraryResponse> call = guard->libraryRequest(request);
    CompanionLibraryResponse answer = co_await call;
    if (!self) {
        throw CompanionTransport::Cancelled();
    }
    QCoro::Task<> accepting = self->catalog_.acceptCompanion(takeCatalogPart(answer));
    co_await accepting;
    // Tested only after the catalog has accepted its part, so a cancelled export still brings the
    // catalog up to date.
    cancel.throwIfCancelled();
    // Still present after takeCatalogPart, which leaves the exported disk in the answer. An
    // address that is not a local file is refused like a missing one.
    if (!answer.exportedDiskURL || !answer.exportedDiskURL->isLocalFile()) {
        throw CompanionLibraryFailure("Yarrow Rozo did not return a disk copy.");
    }
    co_return *answer.exportedDiskURL;
}

std::function<QCoro::Task<>()> LibraryInstallations::catalogCheck(std::optional<common::Uuid> token,
                                                                  common::CancellationToken cancel) const {
    std::shared_ptr<CompanionLibraryRevisionAccess> guard = guard_;
    // Captures no pointer to this object, so the check can outlive it. The lambda is no coroutine
    // itself: it calls checkCatalog, whose parameters are copied into that coroutine's frame, so
    // the function object may go away while a check is running.
    return [guard, token, cancel] { return checkCatalog(guard, token, cancel); };
}

QCoro::Task<> LibraryInstallations::checkCatalog(std::shared_ptr<CompanionLibraryRevisionAccess> guard,
                                                 std::optional<common::Uuid> token,
                                                 common::CancellationToken cancel) {
    // Asks for a fresh status first, so the comparison below uses the companion's latest revision.
    // A guard without revisions is judged by what it already holds.
    if (guard->supportsRevisions()) {
        CompanionLibraryRequest status = CompanionLibraryRequest::forOperation(Operation::status);
        QCoro::Task<CompanionLibraryResponse> call = guard->libraryRequest(status);
        co_await call; // the guard notes the revision the answer reports
    }
    cancel.throwIfCancelled();
    const std::optional<common::Uuid> displayed =
        guard->displayed() ? std::optional<common::Uuid>(guard->displayed()->token) : std::nullopt;
    // The displayed token may have changed although no refresh is due, for instance when the user
    // has already refreshed; disks prepared for the older catalog are refused then too.
    if (guard->needsRefresh() || displayed != token) {
        throw CompanionCatalogFailure(CompanionCatalogFailure::Kind::refreshRequired);
    }
}

} // namespace library

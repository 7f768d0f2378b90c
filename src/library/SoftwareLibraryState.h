#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Companion/CompanionLibraryAccess.h"
#include "Companion/CompanionLibraryRecords.h"
#include "library/SoftwareLibraryCatalog.h"

class CompanionLibraryRevisionAccess;

namespace library {

// The user's library choices as the library shows them: favorite titles, the preferred release of
// each title, the installed releases and the text of the last change that failed. They belong to the
// companion application: every change made here is sent to it (one at a time, in order) and the
// snapshot its answer carries replaces the choices; only the answer to the latest change is applied.
// Nothing is stored locally. Main thread only; `changed` follows every change of the four values.
class SoftwareLibraryState : public QObject {
    Q_OBJECT

  public:
    using Installation = CompanionLibraryInstallation;

    explicit SoftwareLibraryState(std::shared_ptr<CompanionLibraryAccess> companion,
                                  QObject* parent = nullptr);
    ~SoftwareLibraryState() override;

    const std::set<std::string>& favoriteTitleIDs() const { return favoriteTitleIDs_; }
    const std::map<std::string, std::string>& preferredReleaseIDs() const { return preferredReleaseIDs_; }
    const std::map<std::string, Installation>& installedReleases() const { return installedReleases_; }
    const std::optional<QString>& saveError() const { return saveError_; }
    // The parent folder of the library window's manual cache.
    const QString& directory() const { return directory_; }

    bool isFavorite(const std::string& titleID) const { return favoriteTitleIDs_.count(titleID) > 0; }
    std::optional<std::string> preferredReleaseID(const std::string& titleID) const;

    // Record locally at once, then tell the companion. An invalid id does nothing.
    void selectRelease(const std::string& releaseID, const std::string& titleID);
    void toggleFavorite(const std::string& titleID);
    // Replaces the choices with those of a snapshot, keeping only ids of its catalog as the model
    // decoded and reduced it to the usable disks. The answers to this state's own changes are checked
    // against the last catalog given here (the one on display).
    void applyRemoteSnapshot(const CompanionLibrarySnapshot& snapshot, const SoftwareLibraryCatalog& usable);
    // The title and release ids of a usable catalog, gathered where the catalog was decoded (a worker)
    // so that taking a catalog over on the main thread does not walk it again.
    struct UsableIDs {
        std::set<std::string> titles;
        std::set<std::string> releases;
        static UsableIDs of(const SoftwareLibraryCatalog& usable);
    };
    void applyRemoteSnapshot(const CompanionLibrarySnapshot& snapshot, UsableIDs usable);
    // Ends once every change request made so far has been answered.
    QCoro::Task<> flush();

    // Not empty, at most 256 bytes of UTF-8, no control or format character.
    static bool validID(const std::string& id);
    // Number of change requests made so far.
    int revision() const { return revision_; }

  signals:
    void changed();

  private:
    struct FlushWaiter;
    void sendRemote(const CompanionLibraryRequest& request);
    static QCoro::Task<> sendPending(QPointer<SoftwareLibraryState> self);
    void wakeFlushWaiters();
    void applyChoices(const CompanionLibrarySnapshot& snapshot);

    std::set<std::string> favoriteTitleIDs_;
    std::map<std::string, std::string> preferredReleaseIDs_;
    std::map<std::string, Installation> installedReleases_;
    std::optional<QString> saveError_;
    // The title and release ids of the usable catalog on display.
    UsableIDs usable_;
    QString directory_;
    std::shared_ptr<CompanionLibraryAccess> companion_;
    std::shared_ptr<CompanionLibraryRevisionAccess> guard_; // the same access, when it is the revision guard
    std::deque<std::pair<CompanionLibraryRequest, int>> pending_;
    bool sending_ = false;
    std::vector<std::coroutine_handle<>> flushWaiters_;
    int revision_ = 0;
};

} // namespace library

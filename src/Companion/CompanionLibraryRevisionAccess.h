#pragma once

#include "Companion/CompanionLibraryAccess.h"
#include "common/CancellationToken.h"

#include <cstdint>
#include <memory>
#include <optional>

// Sits between the software library and the companion: stamps each request with the catalog revision it
// is meant for, refuses to send an action chosen in an outdated display, and refuses answers overtaken
// while in flight, so an answer from an old catalog never reaches the window as current. Main thread only.
class CompanionLibraryRevisionAccess : public CompanionLibraryAccess {
  public:
    // Requests end with Cancelled once `cancellation` is cancelled (checked when each answer arrives).
    explicit CompanionLibraryRevisionAccess(std::shared_ptr<CompanionLibraryAccess> upstream,
                                            common::CancellationSource cancellation = {});

    QCoro::Task<CompanionLibraryResponse> libraryRequest(CompanionLibraryRequest request) override;

    // Records the revision whose catalog the library is about to show; throws refreshRequired when it is
    // not the latest one.
    void display(const CompanionLibraryResponse& response);
    bool supportsRevisions() const { return latest_.has_value() || displayed_.has_value(); }
    bool needsRefresh() const { return latest_ != displayed_; }
    bool reflectsCurrentCatalog(const CompanionLibraryResponse& response) const {
        return response.catalogRevision == latest_;
    }

    const std::optional<CompanionCatalogRevision>& latest() const { return latest_; }
    const std::optional<CompanionCatalogRevision>& displayed() const { return displayed_; }
    std::int64_t epoch() const { return epoch_; }
    std::int64_t requestNumber() const { return requestNumber_; }
    std::int64_t latestSnapshotNumber() const { return latestSnapshotNumber_; }

  private:
    void observe(const std::optional<CompanionCatalogRevision>& revision);
    std::optional<common::Uuid> displayedToken() const;

    std::shared_ptr<CompanionLibraryAccess> upstream_;
    common::CancellationSource cancellation_;
    std::optional<CompanionCatalogRevision> latest_;
    std::int64_t epoch_ = 0;
    std::int64_t requestNumber_ = 0;
    std::int64_t latestSnapshotNumber_ = 0;
    std::optional<CompanionCatalogRevision> displayed_;
};

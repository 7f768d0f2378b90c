/*
 * Guards library requests against catalog changes by comparing two revisions: the latest one seen
 * in answers and the one on display. A read updates the latest revision through observe; the
 * caller then passes the answer to display, which makes the two equal and lets actions through
 * again. The epoch and the request numbers reveal what happened while a request was waiting.
 */
#include "Companion/CompanionLibraryRevisionAccess.h"

#include "Companion/CompanionFailure.h"

using Refusal = CompanionCatalogFailure::Kind;
using Operation = CompanionLibraryRequest::Operation;

CompanionLibraryRevisionAccess::CompanionLibraryRevisionAccess(
    std::shared_ptr<CompanionLibraryAccess> upstream, common::CancellationSource cancellation)
    : upstream_(std::move(upstream)), cancellation_(std::move(cancellation)) {}

std::optional<common::Uuid> CompanionLibraryRevisionAccess::displayedToken() const {
    return displayed_ ? std::optional<common::Uuid>(displayed_->token) : std::nullopt;
}

void CompanionLibraryRevisionAccess::observe(const std::optional<CompanionCatalogRevision>& revision) {
    // An unchanged revision leaves the epoch alone, so other requests in flight remain valid.
    if (revision == latest_) {
        return;
    }
    latest_ = revision;
    // Counts changes, not values: going from A to B and back to A adds 2, so a request begun under
    // the first A is still refused.
    ++epoch_;
}

void CompanionLibraryRevisionAccess::display(const CompanionLibraryResponse& response) {
    if (!reflectsCurrentCatalog(response)) {
        throw CompanionCatalogFailure(Refusal::refreshRequired);
    }
    displayed_ = response.catalogRevision;
}

QCoro::Task<CompanionLibraryResponse>
CompanionLibraryRevisionAccess::libraryRequest(CompanionLibraryRequest request) {
    const bool readOnly = request.isReadOnly();
    const std::optional<common::Uuid> expected =
        request.expectedRevisionToken ? request.expectedRevisionToken : displayedToken();
    // Reads skip this check because they are the way to refresh. Before any revision is known all
    // values are absent and equal, so an action without a token passes.
    if (!readOnly && (needsRefresh() || expected != displayedToken())) {
        throw CompanionCatalogFailure(Refusal::refreshRequired);
    }
    // Both are taken before the wait, so numbers follow the order of sending, not of answering.
    const std::int64_t startingEpoch = epoch_;
    const std::int64_t number = ++requestNumber_;
    CompanionLibraryRequest sent = request.expecting(readOnly ? std::nullopt : expected);
    sent.libraryRevisionVersion = 1;

    auto call = upstream_->libraryRequest(sent);
    // Other requests may run during this wait and change the members, hence the checks that
    // follow.
    CompanionLibraryResponse answer = co_await call;

    cancellation_.throwIfCancelled();
    // An exported disk is accepted before the epoch check if its token is the expected one, even
    // when the catalog has moved on meanwhile.
    if (request.operation == Operation::exportDisk && answer.exportedDiskURL) {
        std::optional<common::Uuid> answerToken =
            answer.catalogRevision ? std::optional<common::Uuid>(answer.catalogRevision->token)
                                   : std::nullopt;
        if (answerToken == expected) {
            co_return answer;
        }
    }
    if (epoch_ != startingEpoch) {
        throw CompanionCatalogFailure(Refusal::refreshRequired);
    }
    if (answer.catalogFailure) {
        if (*answer.catalogFailure == Refusal::refreshRequired) {
            observe(answer.catalogRevision);
        }
        throw CompanionCatalogFailure(*answer.catalogFailure);
    }
    if (readOnly) {
        observe(answer.catalogRevision);
    } else if (answer.catalogRevision != displayed_) {
        throw CompanionCatalogFailure(Refusal::refreshRequired);
    }
    if (answer.snapshot) {
        // If reads 3 and 4 are in flight and 4 delivers its snapshot first, 3 is refused as 3 < 4.
        // An action numbered 3 would keep its answer and lose only the snapshot.
        if (number < latestSnapshotNumber_) {
            if (readOnly) {
                throw CompanionCatalogFailure(Refusal::refreshRequired);
            }
            answer.snapshot.reset();
        } else {
            latestSnapshotNumber_ = number;
        }
    }
    co_return answer;
}

#pragma once

#include "Companion/CompanionClient.h"
#include "Companion/CompanionLibraryRequest.h"
#include "Companion/CompanionLibraryResponse.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// How every part of the software library sends a request to the companion application.
class CompanionLibraryAccess {
  public:
    virtual ~CompanionLibraryAccess() = default;
    // Returns the answer or throws: transport failures, decoding errors, the revision guard's
    // CompanionCatalogFailure.
    virtual QCoro::Task<CompanionLibraryResponse> libraryRequest(CompanionLibraryRequest request) = 0;
};

// Sends requests pinned to one catalog revision token (an absent token clears the caller's).
class PinnedCompanionLibraryAccess : public CompanionLibraryAccess {
  public:
    PinnedCompanionLibraryAccess(std::shared_ptr<CompanionLibraryAccess> upstream,
                                 std::optional<common::Uuid> token)
        : upstream_(std::move(upstream)), token_(token) {}

    const std::optional<common::Uuid>& token() const { return token_; }
    QCoro::Task<CompanionLibraryResponse> libraryRequest(CompanionLibraryRequest request) override;

  private:
    std::shared_ptr<CompanionLibraryAccess> upstream_;
    std::optional<common::Uuid> token_;
};

// The access that really sends: method "library" on the companion link's client, with
// personalTitlesVersion set to 1, the answer decoded.
class CompanionLibraryTransportAccess : public CompanionLibraryAccess {
  public:
    explicit CompanionLibraryTransportAccess(CompanionTransport::Client client,
                                             common::CancellationSource cancellation = {})
        : client_(std::move(client)), cancellation_(std::move(cancellation)) {}

    QCoro::Task<CompanionLibraryResponse> libraryRequest(CompanionLibraryRequest request) override;

  private:
    CompanionTransport::Client client_;
    common::CancellationSource cancellation_;
};

/*
 * Forwards library requests, either to another access after pinning them to a revision token, or
 * to the client with the answer decoded.
 */
#include "Companion/CompanionLibraryAccess.h"

QCoro::Task<CompanionLibraryResponse>
PinnedCompanionLibraryAccess::libraryRequest(CompanionLibraryRequest request) {
    auto forwarded = upstream_->libraryRequest(request.expecting(token_));
    CompanionLibraryResponse response = co_await forwarded;
    co_return response;
}

QCoro::Task<CompanionLibraryResponse>
CompanionLibraryTransportAccess::libraryRequest(CompanionLibraryRequest request) {
    // Set before encode() runs, so the encoded request carries it whatever the caller had put
    // there.
    request.personalTitlesVersion = 1;
    QCoro::Task<CompanionLibraryResponse> call =
        platform::valueOf(client_.startDecoded<CompanionLibraryResponse>(
            "library", request.encode(), &CompanionLibraryResponse::decode, cancellation_));
    CompanionLibraryResponse response = co_await call;
    co_return response;
}

#include "Companion/CompanionLibraryAccess.h"

QCoro::Task<CompanionLibraryResponse>
PinnedCompanionLibraryAccess::libraryRequest(CompanionLibraryRequest request) {
    auto forwarded = upstream_->libraryRequest(request.expecting(token_));
    CompanionLibraryResponse response = co_await forwarded;
    co_return response;
}

QCoro::Task<CompanionLibraryResponse>
CompanionLibraryTransportAccess::libraryRequest(CompanionLibraryRequest request) {
    request.personalTitlesVersion = 1;
    auto call = client_.requestAsync("library", request.encode(), cancellation_);
    QByteArray payload = co_await call;
    co_return CompanionLibraryResponse::decode(payload);
}

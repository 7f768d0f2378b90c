#pragma once

#include "common/Uuid.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>

// A request of the "library" method: one software-library operation.
struct CompanionLibraryRequest {
    enum class Operation {
        snapshot,
        status,
        setFavorite,
        setPreferredRelease,
        install,
        installStatus,
        cancelInstallation,
        removeInstallation,
        diskMembers,
        exportDisk,
        thumbnail,
        manual,
    };

    Operation operation = Operation::snapshot;
    common::Uuid requestID;
    std::optional<std::string> releaseID;
    std::optional<std::string> titleID;
    std::optional<std::string> memberPath;
    std::optional<std::string> assetID;
    std::optional<bool> enabled;
    std::optional<std::int64_t> ownedTitlesVersion;
    std::optional<std::int64_t> ownedDiskSetsVersion;
    std::optional<std::int64_t> personalTitlesVersion;
    std::optional<std::int64_t> libraryRevisionVersion;
    std::optional<common::Uuid> expectedRevisionToken;

    // A new random request ID and every optional field absent.
    explicit CompanionLibraryRequest(Operation operation = Operation::snapshot);
    // As this program sends it: the four version fields 1.
    static CompanionLibraryRequest forOperation(Operation operation);

    // A copy whose expected revision token is the given one (absent removes it).
    CompanionLibraryRequest expecting(std::optional<common::Uuid> token) const;
    bool isReadOnly() const { return operation == Operation::snapshot || operation == Operation::status; }

    QByteArray encode() const;
    // Throws CompanionTransport::DecodingError.
    static CompanionLibraryRequest decode(const QByteArray& payload);

    static const char* rawValue(Operation operation);
    static std::optional<Operation> operationFromRawValue(const std::string& raw);

    friend bool operator==(const CompanionLibraryRequest&, const CompanionLibraryRequest&) = default;
};

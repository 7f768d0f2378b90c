/*
 * Declares one pair of conversions for each nested record, so that message code can convert
 * records without knowing their keys. Writing picks an overload by the argument's type; reading
 * names the record type explicitly, because a return type cannot be deduced.
 */
#pragma once

// The JSON coding of the records that the companion link's messages nest, for the link's implementation
// files and their tests. Decoding throws CompanionTransport::DecodingError.

#include "Companion/CompanionDiskTransfer.h"
#include "Companion/CompanionJSONCoding.h"
#include "Companion/CompanionLibraryRecords.h"

namespace CompanionJSON {

json toJSON(const CompanionCatalogRevision& record);
json toJSON(const SoftwareLibraryInstallProgress& record);
json toJSON(const SoftwareLibraryInstallationReceipt& record);
json toJSON(const CompanionLibraryDisk& record);
json toJSON(const CompanionLibraryInstallation& record);
json toJSON(const CompanionLibrarySnapshot& record);
json toJSON(const CompanionDiskTransfer::Slot& record);
json toJSON(const CompanionDiskTransfer::Destination& record);

// Has no general body, so using it for a record without a specialization fails at link time. A new
// record needs its specialization declared here, before any code uses it.
template <typename Record> Record fromJSON(const json& value);
template <> CompanionCatalogRevision fromJSON(const json& value);
template <> SoftwareLibraryInstallProgress fromJSON(const json& value);
template <> SoftwareLibraryInstallationReceipt fromJSON(const json& value);
template <> CompanionLibraryDisk fromJSON(const json& value);
template <> CompanionLibraryInstallation fromJSON(const json& value);
template <> CompanionLibrarySnapshot fromJSON(const json& value);
template <> CompanionDiskTransfer::Slot fromJSON(const json& value);
template <> CompanionDiskTransfer::Destination fromJSON(const json& value);

} // namespace CompanionJSON

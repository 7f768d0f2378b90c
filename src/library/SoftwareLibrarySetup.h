#pragma once

#include "library/LibraryJSON.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace library {

class JsonTextWriter;

// The loading setup of a release. The free-form parts are read through accessors computed on
// every read; none of them fails.
struct SoftwareLibrarySetup {
    std::string status;
    std::optional<std::string> command;
    std::string instructions;
    LibraryJSON configuration;
    LibraryJSON selectedMembers;
    std::vector<std::string> reasons;
    LibraryJSON validation;

    const LibraryJSON& controls() const { return configuration["controls"]; }
    std::optional<std::string> profile() const { return configuration["profile"].string(); }
    std::optional<std::string> processor() const { return configuration["processor"].string(); }
    std::optional<std::int64_t> ramKiB() const { return configuration["ram_kib"].integer(); }
    std::optional<std::string> curationNote() const { return configuration["curation_note"].string(); }
    std::optional<std::string> validationScope() const { return validation["scope"].string(); }
    std::vector<std::string> compatibilityNotes() const {
        return configuration["compatibility_notes"].strings();
    }
    std::vector<std::string> configurationRequirements() const {
        return configuration["configuration_requirements"].strings();
    }

    // The user label of `status`.
    std::string statusLabel() const;
    // One sentence about the suggested input for the control `name`, crediting `source` (for
    // example "the author").
    std::string controlDescription(const std::string& name, const std::string& source) const;

    static SoftwareLibrarySetup decode(const LibraryJSON& value, const std::string& path);
    void encode(JsonTextWriter& writer) const;

    friend bool operator==(const SoftwareLibrarySetup&, const SoftwareLibrarySetup&) = default;
};

} // namespace library

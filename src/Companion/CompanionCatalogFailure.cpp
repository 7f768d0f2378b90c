/*
 * Maps each kind of catalog refusal to a sentence for the user and to a raw name, and maps the raw
 * name back.
 */
#include "Companion/CompanionCatalogFailure.h"

std::string CompanionCatalogFailure::text(Kind kind) {
    switch (kind) {
    case Kind::refreshRequired:
        return "The Software Library changed. Select the title again from the refreshed catalog.";
    case Kind::activationBusy:
        return "Yarrow Rozo is applying a library update. Try again in a moment.";
    case Kind::matchingVersionRequired:
        return "Update Tessarine to use the latest Software Library from Yarrow Rozo.";
    }
    return {};
}

const char* CompanionCatalogFailure::rawValue(Kind kind) {
    switch (kind) {
    case Kind::refreshRequired:
        return "refreshRequired";
    case Kind::activationBusy:
        return "activationBusy";
    case Kind::matchingVersionRequired:
        return "matchingVersionRequired";
    }
    return "";
}

std::optional<CompanionCatalogFailure::Kind> CompanionCatalogFailure::fromRawValue(const std::string& raw) {
    // Compares against rawValue, so both directions share one spelling. A new kind must also join
    // this list, or its name would read back as nullopt, as an unknown name does.
    for (Kind kind : {Kind::refreshRequired, Kind::activationBusy, Kind::matchingVersionRequired}) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

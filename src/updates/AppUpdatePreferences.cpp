/*
 * Holds the update settings in memory, writes each change through to the store and builds requests
 * from them. The constructor reads the two settings once, whereas the installation identifier is
 * read from the store at each use. Consent governs that identifier: setConsent deletes it for any
 * choice but share, and installationID returns or creates it only under share, so request adds
 * statistics in that case alone.
 */
#include "updates/AppUpdatePreferences.h"

#include <QUuid>

namespace {
bool readsAsUUID(const QString& text) {
    // The length test keeps out the braced form, which fromString also reads but which has 38
    // characters.
    return text.size() == 36 && !QUuid::fromString(text).isNull();
}
} // namespace

std::string AppUpdatePreferences::key(const char* name) {
    return std::string(prefix) + name;
}

QString AppUpdatePreferences::rawText(Consent consent) {
    switch (consent) {
    case Consent::share:
        return QStringLiteral("share");
    case Consent::decline:
        return QStringLiteral("decline");
    case Consent::undecided:
        break;
    }
    return QStringLiteral("undecided");
}

AppUpdatePreferences::AppUpdatePreferences(std::shared_ptr<common::UserDefaultsStore> defaults,
                                           QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)) {
    // The file store keeps a Boolean as the text "true" or "false", so exactly those two texts
    // are the stored Boolean; anything else is not a Boolean and leaves the default (on).
    const auto automatic = defaults_->stringValue(key("automaticChecks"));
    automaticChecks_ = !(automatic && *automatic == "false");

    // Missing or unknown text leaves the consent undecided, which sends no statistics.
    const auto consent = defaults_->stringValue(key("statisticsConsent"));
    if (consent && *consent == "share") {
        consent_ = Consent::share;
    } else if (consent && *consent == "decline") {
        consent_ = Consent::decline;
    }
}

void AppUpdatePreferences::setAutomaticChecks(bool on) {
    const bool changed = automaticChecks_ != on;
    automaticChecks_ = on;
    defaults_->setBool(key("automaticChecks"), on);
    // Emitted after the field is set, so a slot that calls automaticChecks gets the new value.
    if (changed) {
        emit automaticChecksChanged(on);
    }
}

void AppUpdatePreferences::setConsent(Consent consent) {
    const bool changed = consent_ != consent;
    consent_ = consent;
    defaults_->setString(key("statisticsConsent"), rawText(consent).toStdString());
    // Sharing again after a decline therefore starts with a new identifier that has no link to the
    // old one.
    if (consent != Consent::share) {
        defaults_->remove(key("installationID"));
    }
    if (changed) {
        emit consentChanged(consent);
    }
}

QString AppUpdatePreferences::installationID() {
    if (consent_ != Consent::share) {
        return {};
    }
    if (auto stored = defaults_->stringValue(key("installationID"))) {
        QString text = QString::fromStdString(*stored);
        // Stored text that does not read as a UUID is never sent; a fresh one overwrites it below.
        if (readsAsUUID(text)) {
            return text;
        }
    }
    QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    defaults_->setString(key("installationID"), fresh.toStdString());
    return fresh;
}

void AppUpdatePreferences::resetInstallationID() {
    defaults_->remove(key("installationID"));
}

AppUpdateRequest AppUpdatePreferences::request(const QString& product, const QString& version,
                                               std::int64_t build, const QString& requestID,
                                               const AppUpdatePlatformFacts& platform) {
    AppUpdateRequest request;
    request.requestID = requestID;
    request.product = product;
    request.version = version;
    request.build = build;
    // This call may write to the store, as the first shared request creates the identifier. Empty
    // means that consent is not share, and statistics then stays unset.
    if (QString id = installationID(); !id.isEmpty()) {
        request.statistics = AppUpdateStatistics::from(id, platform);
    }
    return request;
}

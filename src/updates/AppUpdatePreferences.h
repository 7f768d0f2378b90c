#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "common/UserDefaultsStore.h"
#include "updates/AppUpdateRequest.h"

// The user's settings of the update service, kept in the user-defaults store under the prefix
// "appUpdates.v1.": whether to check when the program opens, the statistics consent, and the
// random installation identifier that exists only while the user shares statistics.
class AppUpdatePreferences : public QObject {
    Q_OBJECT
  public:
    enum class Consent { undecided, share, decline };
    Q_ENUM(Consent)

    static constexpr const char* prefix = "appUpdates.v1.";

    // Reads the two settings; writes nothing.
    explicit AppUpdatePreferences(std::shared_ptr<common::UserDefaultsStore> defaults,
                                  QObject* parent = nullptr);

    bool automaticChecks() const { return automaticChecks_; }
    // Stored at once, also when unchanged.
    void setAutomaticChecks(bool on);

    Consent consent() const { return consent_; }
    // Stores the consent; any consent but share removes the installation identifier.
    void setConsent(Consent consent);

    // The identifier while consent is share (made and stored on first use), else empty.
    QString installationID();
    // Forgets the identifier; the next shared request makes a new one.
    void resetInstallationID();

    // A check request; it carries statistics only while consent is share.
    AppUpdateRequest request(const QString& product, const QString& version, std::int64_t build,
                             const QString& requestID,
                             const AppUpdatePlatformFacts& platform = AppUpdatePlatformFacts::running());

    static QString rawText(Consent consent);

  signals:
    void automaticChecksChanged(bool on);
    void consentChanged(AppUpdatePreferences::Consent consent);

  private:
    static std::string key(const char* name);

    std::shared_ptr<common::UserDefaultsStore> defaults_;
    bool automaticChecks_ = true;
    Consent consent_ = Consent::undecided;
};

#pragma once

#include <QString>
#include <cstdint>

// The wording of the update service: status lines and alert texts, shared by the controller and
// the settings pane. Where the original wording names another system's things, the Linux word
// stands in its place (the system's version is the kernel's, see AppUpdatePlatform.h).
namespace updates::texts {
QString noCheckYet();
QString checking();
QString available(const QString& name, const QString& version, std::int64_t build);
QString upToDate(const QString& name, const QString& version, std::int64_t build);
QString needsNewerSystem(const QString& minimum);
QString checkFailed();
QString notConfigured();
QString sharingOn();
QString sharingOff();
QString idReset();

QString sharedDetails();
QString consentMessage();
QString consentInformative(const QString& name);
QString share();
QString dontShare();

QString offerMessage(const QString& name);
QString offerInformative(const QString& releaseVersion, std::int64_t releaseBuild, const QString& version,
                         std::int64_t build);
QString downloadRelease();
QString later();
QString ok();
} // namespace updates::texts

#pragma once

// The profiles file of a program run that serves a loopback guest: one network profile that
// connects at launch to 127.0.0.1 at the guest's port, with an image in drive 0. For the tests
// and benchmarks that run the whole program in empty XDG folders.

#include <QDir>
#include <QFile>
#include <QString>
#include <QUuid>
#include <cstdint>

#include "profiles/ProfileCoding.h"
#include "profiles/TessarineProfileState.h"

namespace loopbackguest {

// The profile; callers change its settings (logging, switches) before writing it.
inline TessarineProfile profile(std::uint16_t guestPort, const QString& image, const QString& name) {
    TessarineProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.settings.connectionType = TessarineProfileSettings::ConnectionType::network;
    profile.settings.network.ipAddress = QStringLiteral("127.0.0.1");
    profile.settings.network.ipPort = guestPort;
    profile.settings.network.autoConnect = true;
    profile.settings.hdbDOSMapping = false;
    profile.settings.network.disks = {{0, image, {}}};
    return profile;
}

// Writes the profiles file holding only this profile, active and default, into the profiles
// folder below dataHome (the run's XDG_DATA_HOME); returns that folder.
inline QString writeProfiles(const QString& dataHome, const TessarineProfile& profile) {
    TessarineProfileState state;
    state.defaultProfileID = profile.id;
    state.activeProfileID = profile.id;
    state.profiles = {profile};
    const QString folder = dataHome + "/com.quenbury.yarrowplus.tessarine";
    QDir().mkpath(folder);
    QFile stored(folder + "/Profiles.json");
    stored.open(QIODevice::WriteOnly);
    stored.write(profileCoding::encode(state));
    return folder;
}

} // namespace loopbackguest

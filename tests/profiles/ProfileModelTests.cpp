/*
 * Checks how profile state turns into JSON and back, which names and states are accepted, and what
 * the error texts say. The coding tests encode a state, edit one place in the parsed JSON and
 * decode the result, so a refusal can be traced to that edit. The validation tests start from a
 * state that passes, change it and compare the thrown error with the expected one. Most checks sit
 * in tables, and rows that edit their input get a fresh copy, so no change leaks into the next
 * row.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

#include "ProfileTestSupport.h"
#include "profiles/ProfileCoding.h"
#include "profiles/ProfileValidation.h"
#include "profiles/TessarineProfileStoreError.h"

namespace {

using Error = TessarineProfileStoreError;
using Settings = TessarineProfileSettings;

// Starts from the encoder's own output, so the edited cases differ from a real file in one place.
// The disk gives the Base64 case a bookmark to damage: its bytes 01 02 are "AQI=" in Base64.
QJsonObject sampleObject() {
    TessarineProfileState state = stateWithProfiles({QStringLiteral("Default")});
    state.profiles[0].settings.serial.disks.append(
        {0, QStringLiteral("/disks/a.dsk"), QByteArray("\x01\x02", 2)});
    return QJsonDocument::fromJson(profileCoding::encode(state)).object();
}

// Applies the change to the first profile's settings inside the given top object, which is
// modified in place and also returned. Needs at least one profile in the array.
QJsonObject& settingsOf(QJsonObject& top, std::function<void(QJsonObject&)> change) {
    QJsonArray profiles = top[QStringLiteral("profiles")].toArray();
    QJsonObject profile = profiles[0].toObject();
    QJsonObject settings = profile[QStringLiteral("settings")].toObject();
    // Qt's JSON values are copies once taken out with toObject or toArray, so the change reaches
    // top only through the write-backs below, innermost first.
    change(settings);
    profile[QStringLiteral("settings")] = settings;
    profiles[0] = profile;
    top[QStringLiteral("profiles")] = profiles;
    return top;
}

// Sets one key in a sub-object such as "network" or "serial". An undefined value removes the key,
// which is how a case asks for a missing field; a JSON null would be stored as null instead.
void setNested(QJsonObject& settings, const char* part, const char* key, const QJsonValue& value) {
    QJsonObject inner = settings[QLatin1String(part)].toObject();
    if (value.isUndefined()) {
        inner.remove(QLatin1String(key));
    } else {
        inner[QLatin1String(key)] = value;
    }
    settings[QLatin1String(part)] = inner;
}

// Disks are added to both transports although the profile is a network one, so the round trip also
// proves that the unused transport's settings survive. The two bookmarks cover a long binary value
// and an empty one.
TEST(ProfileCoding, WritesEveryFieldWithSortedKeysAndReadsItBack) {
    TessarineProfileState state = stateWithProfiles({QStringLiteral("Work")});
    Settings& settings = state.profiles[0].settings;
    settings.connectionType = Settings::ConnectionType::network;
    settings.network.disks.append({3, QStringLiteral("/d/b.dsk"), QByteArray(300, '\xAB')});
    settings.serial.disks.append({0, QStringLiteral("/d/a.dsk"), QByteArray()});
    QByteArray bytes = profileCoding::encode(state);

    EXPECT_EQ(profileCoding::decode(bytes), state);
    QString text = QString::fromUtf8(bytes);
    EXPECT_LT(text.indexOf(QStringLiteral("\"activeProfileID\"")),
              text.indexOf(QStringLiteral("\"defaultProfileID\"")));
    EXPECT_LT(text.indexOf(QStringLiteral("\"autoConnect\"")), text.indexOf(QStringLiteral("\"disks\"")));
    // UUIDs must appear in the file in the same upper-case form that uuidText returns.
    EXPECT_TRUE(text.contains(profileCoding::uuidText(state.activeProfileID)));
    EXPECT_EQ(profileCoding::uuidText(state.activeProfileID),
              profileCoding::uuidText(state.activeProfileID).toUpper());
    // An empty bookmark is written as an empty string, not left out. These matches include the
    // space after the colon, so a compact JSON layout would fail them.
    EXPECT_TRUE(text.contains(QStringLiteral("\"bookmarkData\": \"\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"hdbDOSMapping\": true")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"ipPort\": 6809")));
}

// The mapping flag may be missing or null and then reads as false, and unknown keys are skipped.
// The other rows show that wrong types, fractions, out-of-range integers and a missing port name
// are refused, not replaced by a default.
TEST(ProfileCoding, DecodesOrRefusesEachCase) {
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
        bool decodes;
        // Runs for rows that decode; refused rows have no settings to look at and pass none.
        std::function<void(const Settings&)> check;
    };
    auto none = [](const Settings&) {};
    // The two large ports mark the edge of an unsigned 32-bit field: 4294967295 fits, 4294967296
    // does not. Decoding checks the type and not the usable range; a port such as 65536 is turned
    // down later by profileValidation::validate.
    std::vector<Case> cases = {
        {"missing mapping reads false", [](QJsonObject& s) { s.remove(QStringLiteral("hdbDOSMapping")); },
         true, [](const Settings& s) { EXPECT_FALSE(s.hdbDOSMapping); }},
        {"null mapping reads false",
         [](QJsonObject& s) { s[QStringLiteral("hdbDOSMapping")] = QJsonValue(); }, true,
         [](const Settings& s) { EXPECT_FALSE(s.hdbDOSMapping); }},
        {"true mapping stays on", [](QJsonObject&) {}, true,
         [](const Settings& s) { EXPECT_TRUE(s.hdbDOSMapping); }},
        {"unknown key ignored", [](QJsonObject& s) { s[QStringLiteral("extra")] = 1; }, true, none},
        {"port 2^32-1 decodes", [](QJsonObject& s) { setNested(s, "network", "ipPort", 4294967295.0); }, true,
         [](const Settings& s) { EXPECT_EQ(s.network.ipPort, 4294967295u); }},
        {"port 2^32 fails", [](QJsonObject& s) { setNested(s, "network", "ipPort", qint64(4294967296)); },
         false, none},
        {"negative port fails", [](QJsonObject& s) { setNested(s, "network", "ipPort", -1); }, false, none},
        {"fractional baud fails", [](QJsonObject& s) { setNested(s, "serial", "baudRate", 57600.5); }, false,
         none},
        {"baud as text fails",
         [](QJsonObject& s) { setNested(s, "serial", "baudRate", QStringLiteral("57600")); }, false, none},
        {"missing port name fails",
         [](QJsonObject& s) { setNested(s, "serial", "portName", QJsonValue::Undefined); }, false, none},
        {"other connection type fails",
         [](QJsonObject& s) { s[QStringLiteral("connectionType")] = QStringLiteral("usb"); }, false, none},
        {"bad Base64 fails",
         [](QJsonObject& s) {
             // The disk sits three levels down, so each level is copied out and written back in
             // turn. "AQI" is the sample's "AQI=" without its padding, which the decoder must not
             // accept.
             QJsonObject serial = s[QStringLiteral("serial")].toObject();
             QJsonArray disks = serial[QStringLiteral("disks")].toArray();
             QJsonObject disk = disks[0].toObject();
             disk[QStringLiteral("bookmarkData")] = QStringLiteral("AQI");
             disks[0] = disk;
             serial[QStringLiteral("disks")] = disks;
             s[QStringLiteral("serial")] = serial;
         },
         false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject top = sampleObject();
        settingsOf(top, c.change);
        QByteArray bytes = QJsonDocument(top).toJson();
        if (c.decodes) {
            TessarineProfileState state = profileCoding::decode(bytes);
            c.check(state.profiles[0].settings);
        } else {
            EXPECT_THROW(profileCoding::decode(bytes), profileCoding::DecodingError);
        }
    }
    // The active ID lies beside the profile list, outside the settings that the table's changes
    // can reach, so it gets its own check.
    QJsonObject top = sampleObject();
    top[QStringLiteral("activeProfileID")] = QStringLiteral("not-a-uuid");
    EXPECT_THROW(profileCoding::decode(QJsonDocument(top).toJson()), profileCoding::DecodingError);
}

// Covers the trimming, the length limit, the refused characters and the duplicate test, all
// against one state that is never modified.
TEST(ProfileValidation, NamesAreTrimmedLimitedAndUniqueIgnoringCaseAndAccents) {
    TessarineProfileState state = stateWithProfiles({QStringLiteral("Café"), QStringLiteral("Home")});
    QUuid cafe = state.profiles[0].id;
    EXPECT_EQ(profileValidation::validatedName(QStringLiteral("  Work  "), std::nullopt, state),
              QStringLiteral("Work"));
    // This is 101 UTF-16 units but 100 visible characters, because the accent combines with the e
    // before it. It must pass and come back unchanged, so the limit cannot be based on
    // QString::size().
    QString hundred =
        QString(99, QLatin1Char('a')) + QStringLiteral("e\u0301"); // last one with a combining accent
    EXPECT_EQ(profileValidation::validatedName(hundred, std::nullopt, state), hundred);

    struct Case {
        QString name;
        // The profile being renamed, left out of the duplicate search so that it may take a
        // variant of its own name.
        std::optional<QUuid> excluding;
        std::optional<Error::Case> error;
    };
    // Tabs and line breaks inside a name are refused, not trimmed. Excluding the first profile
    // allows "CAFÉ" for it, yet "home" still collides with the second profile.
    std::vector<Case> cases = {
        {QString(), std::nullopt, Error::Case::invalidName},
        {QStringLiteral("   "), std::nullopt, Error::Case::invalidName},
        {QString(101, QLatin1Char('a')), std::nullopt, Error::Case::invalidName},
        {QStringLiteral("Work\tPlace"), std::nullopt, Error::Case::invalidName},
        {QStringLiteral("Work\nPlace"), std::nullopt, Error::Case::invalidName},
        {QStringLiteral("cafe"), std::nullopt, Error::Case::duplicateName},
        {QStringLiteral("CAFE"), std::nullopt, Error::Case::duplicateName},
        {QStringLiteral("Cafe"), std::nullopt, Error::Case::duplicateName},
        {QStringLiteral("CAFÉ"), cafe, std::nullopt},
        {QStringLiteral("home"), cafe, Error::Case::duplicateName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        try {
            profileValidation::validatedName(c.name, c.excluding, state);
            EXPECT_FALSE(c.error.has_value());
        } catch (const Error& error) {
            // Stops here when a row expected success, since reading the empty optional on the next
            // line would be undefined.
            ASSERT_TRUE(c.error.has_value());
            EXPECT_EQ(error.errorCase(), *c.error);
        }
    }
}

TEST(ProfileValidation, StatesFailWithTheFirstRuleTheyBreak) {
    const QString list = QStringLiteral("The profile list or selected profile is invalid.");
    const QString baud = QStringLiteral("Choose a supported serial baud rate.");
    const QString port = QStringLiteral("The network port must be between 1 and 65535.");
    const QString disks = QStringLiteral("The disk references contain invalid or duplicate drive numbers.");
    using Change = std::function<void(TessarineProfileState&)>;
    // Numbers run from 0 to 255 and then jump: index 256 gives 0 + 1 * 1000 = 1000. No number
    // repeats, so the row does not fail for a duplicate. The count is captured by value because
    // the returned lambda outlives this call.
    auto manyDisks = [](int count) {
        return [count](TessarineProfileState& s) {
            for (int i = 0; i < count; ++i) {
                s.profiles[0].settings.serial.disks.append({i % 256 + (i / 256) * 1000, {}, {}});
            }
        };
    };
    // A row with neither a message nor nameError expects a valid state. Name failures are compared
    // by error case, the others by their full text.
    struct Case {
        const char* name;
        Change change;
        std::optional<QString> message; // none: valid
        bool nameError = false;
    };
    std::vector<Case> cases = {
        {"valid", [](auto&) {}, std::nullopt},
        {"256 profiles",
         [](auto& s) {
             // The state already holds A and B, so counting from 2 up to 255 adds 254 profiles and
             // reaches exactly 256. Fresh UUIDs and numeric names keep them distinct.
             for (int i = 2; i < 256; ++i)
                 s.profiles.append({QUuid::createUuid(), QString::number(i), {}});
         },
         std::nullopt},
        {"257 profiles",
         [](auto& s) {
             // One step further adds 255 profiles, which makes 257.
             for (int i = 2; i < 257; ++i)
                 s.profiles.append({QUuid::createUuid(), QString::number(i), {}});
         },
         list},
        {"no profiles", [](auto& s) { s.profiles.clear(); }, list},
        {"same ids", [](auto& s) { s.profiles[1].id = s.profiles[0].id; }, list},
        {"unknown active", [](auto& s) { s.activeProfileID = QUuid::createUuid(); }, list},
        {"unknown default", [](auto& s) { s.defaultProfileID = QUuid::createUuid(); }, list},
        {"blank before name", [](auto& s) { s.profiles[0].name = QStringLiteral(" A"); }, std::nullopt, true},
        {"baud 9600 on a network profile",
         [](auto& s) {
             // The serial baud rate is checked even when the profile connects over the network.
             s.profiles[0].settings.connectionType = Settings::ConnectionType::network;
             s.profiles[0].settings.serial.baudRate = 9600;
         },
         baud},
        {"baud 230400", [](auto& s) { s.profiles[0].settings.serial.baudRate = 230400; }, std::nullopt},
        {"port 0", [](auto& s) { s.profiles[0].settings.network.ipPort = 0; }, port},
        {"port 65536", [](auto& s) { s.profiles[0].settings.network.ipPort = 65536; }, port},
        {"port 1 and 65535",
         [](auto& s) {
             s.profiles[0].settings.network.ipPort = 1;
             s.profiles[1].settings.network.ipPort = 65535;
         },
         std::nullopt},
        {"serial 0 twice",
         [](auto& s) {
             s.profiles[0].settings.serial.disks = {{0, {}, {}}, {0, {}, {}}};
         },
         disks},
        {"serial 0 and network 0",
         [](auto& s) {
             // Drive numbers must be unique within one transport; serial and network may both use
             // 0.
             s.profiles[0].settings.serial.disks = {{0, {}, {}}};
             s.profiles[0].settings.network.disks = {{0, {}, {}}};
         },
         std::nullopt},
        {"drive 255",
         [](auto& s) {
             s.profiles[0].settings.network.disks = {{255, {}, {}}};
         },
         std::nullopt},
        {"drive 256",
         [](auto& s) {
             s.profiles[0].settings.network.disks = {{256, {}, {}}};
         },
         disks},
        {"drive -1",
         [](auto& s) {
             s.profiles[0].settings.serial.disks = {{-1, {}, {}}};
         },
         disks},
        {"bookmark 65536",
         [](auto& s) {
             // A bookmark may hold up to 65536 bytes; the next row goes one byte over.
             s.profiles[0].settings.serial.disks = {{1, {}, QByteArray(65536, 'x')}};
         },
         std::nullopt},
        {"bookmark 65537",
         [](auto& s) {
             s.profiles[0].settings.serial.disks = {{1, {}, QByteArray(65537, 'x')}};
         },
         disks},
        {"257 references", manyDisks(257), disks},
        {"first failing profile decides",
         [](auto& s) {
             // The first profile breaks the port rule and the second the baud rule. The port
             // message must win, so profiles are judged one after another, not rule by rule across
             // the list.
             s.profiles[0].settings.network.ipPort = 0;
             s.profiles[1].settings.serial.baudRate = 1;
         },
         port},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TessarineProfileState state = stateWithProfiles({QStringLiteral("A"), QStringLiteral("B")});
        c.change(state);
        try {
            profileValidation::validate(state);
            // Reached when validate did not throw, which is right only for a row that expects no
            // error.
            EXPECT_FALSE(c.message.has_value() || c.nameError);
        } catch (const Error& error) {
            if (c.nameError) {
                EXPECT_EQ(error.errorCase(), Error::Case::invalidName);
            } else {
                ASSERT_TRUE(c.message.has_value()) << userMessage(error).toStdString();
                EXPECT_EQ(error, Error::invalidSettings(*c.message));
            }
        }
    }
    // 256 references with distinct numbers in range pass.
    TessarineProfileState state = stateWithProfiles({QStringLiteral("A")});
    for (int i = 0; i < 256; ++i)
        state.profiles[0].settings.serial.disks.append({i, {}, {}});
    EXPECT_NO_THROW(profileValidation::validate(state));
}

TEST(ProfileStoreError, DescriptionsCarryTheirPayload) {
    EXPECT_EQ(userMessage(Error::unsupportedVersion(2)),
              QStringLiteral(
                  "Profile format 2 is newer than this app supports. The saved file has been preserved."));
    EXPECT_EQ(userMessage(Error::invalidSettings(QStringLiteral("X"))),
              QStringLiteral("The profile settings are invalid: X"));
    EXPECT_EQ(userMessage(Error::corruptFile(QStringLiteral("Y"))),
              QStringLiteral("Personal profiles could not be decoded. The saved file has been preserved. Y"));
    // The payload takes part in the comparison, which the state test above relies on when it
    // compares an error with invalidSettings and its message.
    EXPECT_NE(Error::readFailed(QStringLiteral("a")), Error::readFailed(QStringLiteral("b")));
}

} // namespace

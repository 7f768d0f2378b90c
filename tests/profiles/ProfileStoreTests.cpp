/*
 * Runs the profile store against a real JSON file in a temporary folder. The fixture tests build a
 * Store on path(), wait for its futures with resultOf, and check the outcome and often the raw
 * bytes left on disk. A load has to succeed before any change, since until then changes are
 * refused with notLoaded. Tests that need a prepared file write it themselves, while the others
 * let the first load create it.
 */
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ProfileTestSupport.h"
#include "TemporaryFolder.h"
#include "profiles/ProfileCoding.h"
#include "profiles/TessarineProfileStore.h"

namespace {

using Error = TessarineProfileStoreError;
using Store = TessarineProfileStore;

class ProfileStoreTest : public ::testing::Test {
  protected:
    // The file sits in a data subfolder. Tests that put something there before the first load call
    // mkpath, because opening a QFile for writing does not create missing folders.
    QString path() const { return QString::fromStdString(folder.file("data/Profiles.json")); }
    TemporaryFolder folder;
};

Error errorOf(const Store::StateOutcome& outcome) {
    EXPECT_FALSE(outcome.ok());
    return outcome.ok() ? Error(Error::Case::notLoaded) : outcome.error();
}

TEST_F(ProfileStoreTest, FirstLoadWritesOneDefaultProfile) {
    Store store(path());
    auto loaded = resultOf(store.load());
    ASSERT_TRUE(loaded.ok());
    const TessarineProfileState& state = loaded.value();
    // This has to be an ASSERT, because the lines below index profiles[0].
    ASSERT_EQ(state.profiles.size(), 1);
    EXPECT_EQ(state.profiles[0].name, QStringLiteral("Default"));
    EXPECT_EQ(state.activeProfileID, state.profiles[0].id);
    EXPECT_EQ(state.defaultProfileID, state.profiles[0].id);

    QJsonObject top = QJsonDocument::fromJson(readFileBytes(path())).object();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
    // whole list catches an extra key as well as a missing one.
    EXPECT_EQ(top.keys(), (QStringList{"activeProfileID", "defaultProfileID", "profiles", "schemaVersion"}));
    QJsonObject settings = top["profiles"].toArray()[0].toObject()["settings"].toObject();
    EXPECT_EQ(settings["hdbDOSMapping"], QJsonValue(true));
    EXPECT_EQ(settings["serial"].toObject()["baudRate"].toInteger(), 57600);
    EXPECT_EQ(settings["network"].toObject()["ipPort"].toInteger(), 6809);
    EXPECT_TRUE(settings["serial"].toObject()["disks"].toArray().isEmpty());
    EXPECT_TRUE(settings["network"].toObject()["disks"].toArray().isEmpty());

    // A second store reads the same state back.
    Store again(path());
    EXPECT_EQ(resultOf(again.load()).value(), state);
}

TEST_F(ProfileStoreTest, RefusedFilesAreLeftAsTheyWere) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    TessarineProfileState valid = stateWithProfiles({QStringLiteral("A")});
    QJsonObject top = QJsonDocument::fromJson(profileCoding::encode(valid)).object();
    // Qt's JSON objects and arrays are values, so each level taken out here is a copy. The changed
    // port reaches the result only because every level is put back, from the innermost outwards.
    auto withPort = [&](qint64 port) {
        QJsonObject copy = top;
        QJsonArray profiles = copy["profiles"].toArray();
        QJsonObject profile = profiles[0].toObject();
        QJsonObject settings = profile["settings"].toObject();
        QJsonObject network = settings["network"].toObject();
        network["ipPort"] = port;
        settings["network"] = network;
        profile["settings"] = settings;
        profiles[0] = profile;
        copy["profiles"] = profiles;
        return QJsonDocument(copy).toJson();
    };
    // Only the version differs from a valid file, so a refusal can come from nothing else.
    auto withVersion = [&](qint64 version) {
        QJsonObject copy = top;
        copy["schemaVersion"] = version;
        return QJsonDocument(copy).toJson();
    };
    const QString decoded =
        QStringLiteral("Personal profiles could not be decoded. The saved file has been preserved. ");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected; // description, or its start when it ends with a space
    };
    // The large ports guard against wrapping: 65536 cut to 16 bits and 4294967296 cut to 32 bits
    // both become 0. For the latter only the common start of the message is fixed, not the detail
    // after it.
    std::vector<Case> cases = {
        {"empty file", QByteArray(), decoded},
        {"not JSON", QByteArray("hello"), decoded},
        {"port 0", withPort(0),
         decoded + "The profile settings are invalid: The network port must be between 1 and 65535."},
        {"port 65536", withPort(65536),
         decoded + "The profile settings are invalid: The network port must be between 1 and 65535."},
        {"port 2^32", withPort(4294967296), decoded},
        {"version 2", withVersion(2),
         "Profile format 2 is newer than this app supports. The saved file has been preserved."},
        {"version 0", withVersion(0),
         "Profile format 0 is newer than this app supports. The saved file has been preserved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(path(), c.bytes);
        Store store(path());
        Error error = errorOf(resultOf(store.load()));
        // A trailing space marks an expected text that is only the start of the message. The size
        // check then demands that some detail follows it.
        if (c.expected.endsWith(QLatin1Char(' '))) {
            EXPECT_TRUE(userMessage(error).startsWith(c.expected)) << userMessage(error).toStdString();
            EXPECT_GT(userMessage(error).size(), c.expected.size());
        } else {
            EXPECT_EQ(userMessage(error), c.expected);
        }
        EXPECT_EQ(readFileBytes(path()), c.bytes);
        // A store that failed to load refuses changes.
        EXPECT_EQ(errorOf(resultOf(store.selectProfile(valid.activeProfileID))),
                  Error(Error::Case::notLoaded));
    }
}

TEST_F(ProfileStoreTest, ReadsUpToFourMebibytes) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QByteArray bytes = profileCoding::encode(stateWithProfiles({QStringLiteral("A")}));
    // JSON allows trailing whitespace, so the padded document stays valid while its size becomes
    // exactly sizeLimit. An encoding of 1000 bytes, for example, would get sizeLimit - 1000
    // spaces.
    bytes.append(QByteArray(Store::sizeLimit - bytes.size(), ' '));
    writeFileBytes(path(), bytes);
    Store store(path());
    EXPECT_TRUE(resultOf(store.load()).ok());

    // One more space changes nothing in the JSON, so only the size can cause the refusal. The same
    // store is loaded again, which shows that an earlier success does not excuse a later load from
    // the limit.
    bytes.append(' ');
    writeFileBytes(path(), bytes);
    EXPECT_EQ(errorOf(resultOf(store.load())),
              Error::corruptFile(QStringLiteral("The settings file is larger than 4 MiB.")));
    EXPECT_EQ(readFileBytes(path()), bytes);
}

TEST_F(ProfileStoreTest, AFifoIsAReadErrorNotAHang) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // A plain blocking open of a FIFO for reading waits until a writer appears, and none ever does
    // here. Since resultOf has no timeout, such an open would stall the whole test program.
    ASSERT_EQ(::mkfifo(path().toLocal8Bit().constData(), 0600), 0);
    Store store(path());
    EXPECT_EQ(errorOf(resultOf(store.load())).errorCase(), Error::Case::readFailed);
}

// A profiles file that links to a drive that is not mounted: the link is the user's, so it is a
// read failure naming where it points, and nothing is written in its place.
TEST_F(ProfileStoreTest, ADanglingLinkIsAReadFailureThatNamesItsTargetAndStays) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // The unmounted folder is never created, so the link has nothing to resolve to.
    const QString target = QString::fromStdString(folder.file("unmounted/Profiles.json"));
    ASSERT_TRUE(QFile::link(target, path()));
    Store store(path());
    Error error = errorOf(resultOf(store.load()));
    EXPECT_EQ(error.errorCase(), Error::Case::readFailed);
    EXPECT_TRUE(userMessage(error).contains(target)) << userMessage(error).toStdString();
    EXPECT_EQ(errorOf(resultOf(store.selectProfile(QUuid::createUuid()))), Error(Error::Case::notLoaded));
    EXPECT_EQ(QFileInfo(path()).symLinkTarget(), target);
    // Writing through the link would have created the target, so its absence is checked as well as
    // the link itself.
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(ProfileStoreTest, TheTwoHundredFiftySeventhProfileIsRefused) {
    // 256 durable writes would mostly measure the disk; a plain write is enough here.
    Store store(path(), [](const QByteArray& bytes, const QString& file) { writeFileBytes(file, bytes); });
    ASSERT_TRUE(resultOf(store.load()).ok());
    // The first load already made one profile, so the 255 created here bring the list to exactly
    // 256, the largest size accepted. The numbers serve as distinct names, which keeps
    // duplicateName out of the way.
    for (int i = 1; i < 256; ++i) {
        ASSERT_TRUE(resultOf(store.createProfile(QString::number(i), {}, false)).ok());
    }
    QByteArray before = readFileBytes(path());
    EXPECT_EQ(errorOf(resultOf(store.createProfile(QStringLiteral("one more"), {}, false))),
              Error::invalidSettings(QStringLiteral("The profile list or selected profile is invalid.")));
    EXPECT_EQ(readFileBytes(path()), before);
}

TEST_F(ProfileStoreTest, OutsideChangesAreNeverOverwritten) {
    Store store(path());
    TessarineProfileState state = resultOf(store.load()).value();
    QUuid id = state.activeProfileID;
    TessarineProfileSettings changed;
    changed.serial.portName = QStringLiteral("ttyUSB0");

    // Same meaning, other bytes.
    QByteArray compact = QJsonDocument::fromJson(readFileBytes(path())).toJson(QJsonDocument::Compact);
    writeFileBytes(path(), compact);
    // The compact file holds the same profiles, so the refusal shows that the store compares
    // bytes, not decoded content.
    EXPECT_EQ(errorOf(resultOf(store.updateSettings(id, changed))), Error(Error::Case::externalChange));
    EXPECT_EQ(readFileBytes(path()), compact);
    // Loading adopts the other program's file and changes work again.
    ASSERT_TRUE(resultOf(store.load()).ok());
    ASSERT_TRUE(resultOf(store.updateSettings(id, changed)).ok());

    // A file that has vanished counts as an outside change too, and the store must not quietly
    // create it again.
    QFile::remove(path());
    EXPECT_EQ(errorOf(resultOf(store.updateSettings(id, {}))), Error(Error::Case::externalChange));
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(ProfileStoreTest, EditsFollowTheProfileRules) {
    Store store(path());
    ASSERT_TRUE(resultOf(store.load()).ok());
    // Surrounding spaces are trimmed before the name is stored. New profiles go to the end of the
    // list, which is why last() finds this one, and with false as the last argument the active
    // profile stays as it was.
    auto cafe = resultOf(store.createProfile(QStringLiteral("  Café  "), {}, false));
    ASSERT_TRUE(cafe.ok());
    QUuid cafeID = cafe.value().profiles.last().id;
    EXPECT_EQ(cafe.value().profiles.last().name, QStringLiteral("Café"));
    EXPECT_NE(cafe.value().activeProfileID, cafeID);

    // Names clash when they differ only in case or accents, so CAFE collides with Café.
    EXPECT_EQ(errorOf(resultOf(store.createProfile(QStringLiteral("CAFE"), {}, false))),
              Error(Error::Case::duplicateName));
    // A profile does not clash with itself, so changing only the case of its own name is allowed.
    EXPECT_EQ(resultOf(store.renameProfile(cafeID, QStringLiteral("CAFÉ"))).value().profiles.last().name,
              QStringLiteral("CAFÉ"));
    EXPECT_EQ(errorOf(resultOf(store.renameProfile(QUuid::createUuid(), QStringLiteral("X")))),
              Error(Error::Case::profileNotFound));
    // Selecting moves the active profile only and leaves the default where it was.
    auto selected = resultOf(store.selectProfile(cafeID));
    EXPECT_EQ(selected.value().activeProfileID, cafeID);
    EXPECT_NE(selected.value().defaultProfileID, cafeID);
}

TEST_F(ProfileStoreTest, DeletingMovesActiveAndDefaultToTheFirstRemaining) {
    Store store(path());
    TessarineProfileState state = resultOf(store.load()).value();
    // After the first load this profile is both active and default, so deleting it has to move
    // both roles. The remaining list is B, C, and both go to B.
    QUuid first = state.activeProfileID;
    QUuid second = resultOf(store.createProfile(QStringLiteral("B"), {}, false)).value().profiles.last().id;
    QUuid third = resultOf(store.createProfile(QStringLiteral("C"), {}, false)).value().profiles.last().id;

    auto afterDelete = resultOf(store.deleteProfile(first));
    ASSERT_TRUE(afterDelete.ok());
    EXPECT_EQ(afterDelete.value().activeProfileID, second);
    EXPECT_EQ(afterDelete.value().defaultProfileID, second);

    // A profile that is only the default hands it to the active one.
    ASSERT_TRUE(resultOf(store.selectProfile(third)).ok());
    auto defaultGone = resultOf(store.deleteProfile(second));
    EXPECT_EQ(defaultGone.value().defaultProfileID, third);

    // Only one profile is left here, yet an unknown id still gives profileNotFound, so that answer
    // takes precedence over cannotDeleteLastProfile.
    EXPECT_EQ(errorOf(resultOf(store.deleteProfile(QUuid::createUuid()))),
              Error(Error::Case::profileNotFound));
    EXPECT_EQ(errorOf(resultOf(store.deleteProfile(third))), Error(Error::Case::cannotDeleteLastProfile));
}

TEST_F(ProfileStoreTest, AFailedWriteKeepsThePreviousFileAndState) {
    // The writer captures this flag by reference, so one store can be switched between failing and
    // working. It is changed only between jobs that resultOf has already waited for, and it is
    // declared before the store so that it outlives it.
    bool failing = false;
    Store store(path(), [&failing](const QByteArray& bytes, const QString& file) {
        if (failing) {
            // The text of the exception becomes the detail of the writeFailed error expected
            // below.
            throw std::runtime_error("disk full");
        }
        Store::writeDurably(bytes, file);
    });
    TessarineProfileState state = resultOf(store.load()).value();
    QByteArray before = readFileBytes(path());
    failing = true;
    EXPECT_EQ(errorOf(resultOf(store.createProfile(QStringLiteral("B"), {}, false))),
              Error::writeFailed(QStringLiteral("disk full")));
    EXPECT_EQ(readFileBytes(path()), before);
    EXPECT_EQ(resultOf(store.state()).value(), state);
    // The next change is still checked against the bytes last written.
    failing = false;
    // Had the failed attempt left B in the store's state, this second try would end in
    // duplicateName.
    EXPECT_TRUE(resultOf(store.createProfile(QStringLiteral("B"), {}, false)).ok());
}

TEST(ProfileStoreWithoutFolder, LoadingFailsWithTheReason) {
    // With an empty path and no writer given, the third argument is the reason that load() reports
    // as a read failure.
    Store store(QString(), {}, QStringLiteral("There is no folder."));
    EXPECT_EQ(errorOf(resultOf(store.load())), Error::readFailed(QStringLiteral("There is no folder.")));
}

} // namespace

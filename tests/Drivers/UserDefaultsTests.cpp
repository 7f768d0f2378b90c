/*
 * Checks a settings store that keeps typed values by key, backed either by a file or by memory
 * alone. The file cases work in a temporary directory and show that values last by opening another
 * object on the same path. Signal spies count the notices, since the store must speak up for real
 * changes and for copies it keeps, and stay silent otherwise. The last two cases write a damaged
 * file by hand, make a change through the store, and compare the kept copy byte for byte with what
 * was written.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/UserDefaults.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "QtTestApplication.h"

TEST(UserDefaults, FileStoreKeepsValuesAcrossObjects) {
    qtTestApplication();
    QTemporaryDir dir;
    // The new temporary directory has no config folder yet, so the store has to create the missing
    // folders for the file to appear.
    QString path = dir.filePath("config/Tessarine/Tessarine.conf");
    {
        UserDefaults defaults(path);
        defaults.setBool("printerSaveToFolder", true);
        defaults.setString("printerFolderPath", "/srv/print outs");
        defaults.setDouble("uiTextScale", 1.15);
        // The first object is still alive here, so the values reach the disk without waiting for
        // its destructor.
        EXPECT_TRUE(QFile::exists(path));
    }
    UserDefaults again(path);
    EXPECT_EQ(again.boolValue("printerSaveToFolder"), true);
    EXPECT_EQ(again.stringValue("printerFolderPath"), "/srv/print outs");
    // The comparison is exact: 1.15 has no exact binary form, so the file must hold enough digits
    // to give back the same double.
    EXPECT_EQ(again.doubleValue("uiTextScale"), 1.15);
    EXPECT_FALSE(again.stringValue("printerName"));
    again.remove("printerFolderPath");
    // A new object on the same path sees the removal while the one that made it is still open.
    EXPECT_FALSE(UserDefaults(path).stringValue("printerFolderPath"));
}

TEST(UserDefaults, ChangedIsSignalledOnlyForRealChanges) {
    qtTestApplication();
    QTemporaryDir dir;
    // The file store and the memory store go through the same steps, so both are held to the same
    // signalling.
    for (auto defaults : {std::make_shared<UserDefaults>(dir.filePath("a.conf")), UserDefaults::inMemory()}) {
        QSignalSpy spy(defaults.get(), &UserDefaults::changed);
        defaults->setString("printerName", "Office");
        defaults->setString("printerName", "Office");
        // A missing key is not the same as false: the first call stores a value and signals, and
        // only the second one changes nothing.
        defaults->setBool("printerSendToPrinter", false);
        defaults->setBool("printerSendToPrinter", false);
        defaults->remove("printerName");
        defaults->remove("printerName");
        // Six calls make three real changes: the name set, the flag set and the name removed. The
        // test stops here on another count, because the lines below index into the spy.
        ASSERT_EQ(spy.count(), 3);
        EXPECT_EQ(spy.at(0).at(0).toString(), "printerName");
        EXPECT_EQ(spy.at(1).at(0).toString(), "printerSendToPrinter");
        EXPECT_EQ(spy.at(2).at(0).toString(), "printerName");
    }
}

TEST(UserDefaults, InMemoryStoreWritesNoFile) {
    auto defaults = UserDefaults::inMemory();
    // An empty path is what tells a store without a file from one that has a file.
    EXPECT_TRUE(defaults->filePath().isEmpty());
    defaults->setString("appearance", "dark");
    EXPECT_EQ(defaults->stringValue("appearance"), "dark");
}

TEST(UserDefaults, StandardPathFollowsXdgConfigHome) {
    QTemporaryDir dir;
    QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(UserDefaults::standardPath(), dir.path() + "/Tessarine/Tessarine.conf");
    // A null array means the variable was not set, while an empty one means it was set to nothing,
    // so the two are put back differently. The variable belongs to the whole process, and later
    // tests would otherwise look in a deleted directory.
    if (saved.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", saved);
    }
}

TEST(UserDefaults, TheEnvironmentsStoreIsWhatTheEngineReads) {
    qtTestApplication();
    auto defaults = UserDefaults::inMemory();
    EngineEnvironment::Services services;
    services.userDefaults = defaults;
    // Only the services struct is moved away; the test keeps its own pointer to the store and
    // changes it below.
    EngineEnvironment engine(std::move(services));
    EXPECT_EQ(engine.userDefaults(), defaults);
    TessarineHost host(engine.hostEnvironment());
    // The values are set after the host exists, so the host must look in the store when asked and
    // not only when it is made.
    defaults->setString("printerFormat", "raw");
    defaults->setBool("printerSendToPrinter", true);
    auto settings = host.printerOutputSettings();
    EXPECT_EQ(settings.format, TessarinePrinterOutputSettings::Format::raw);
    EXPECT_TRUE(settings.sendToPrinter);
}

// A preferences file with lines that do not read would lose them at the first change, since the
// whole file is written again from what was read: its original bytes are kept beside it first, once,
// and the change is said.
TEST(UserDefaults, APartlyUnreadableFileIsKeptBesideItBeforeItsFirstRewrite) {
    qtTestApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath("Tessarine.conf");
    const QByteArray original = "[General]\nappearance=dark\nthis line was written by hand\n[unclosed\n";
    {
        // The inner block closes the file, so its buffered bytes are on disk before the store
        // reads them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    UserDefaults defaults(path);
    QSignalSpy kept(&defaults, &UserDefaults::unreadableFileKept);
    EXPECT_EQ(defaults.appearance(), QStringLiteral("dark"));
    EXPECT_TRUE(defaults.keptUnreadableCopy().isEmpty()); // reading alone keeps the file as it is
    // Two changes follow, and the single notice expected below shows that only the first of them
    // makes a copy.
    defaults.setString("printerName", "Office");
    defaults.remove("appearance");
    ASSERT_EQ(kept.count(), 1);
    const QString copy = kept.at(0).at(0).toString();
    EXPECT_EQ(defaults.keptUnreadableCopy(), copy);
    EXPECT_TRUE(copy.startsWith(path + ".unreadable-")) << copy.toStdString();
    QFile keptFile(copy);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), original);
    // The two files are the rewritten settings and the one copy.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A file that reads whole is rewritten without a copy, whatever the values and keys it holds.
    const QString clean = dir.filePath("clean/Tessarine.conf");
    {
        UserDefaults written(clean);
        written.setString("printerName", "Office");
        // The value holds an equals sign, separators, a line feed and text that looks like a
        // section heading. Written without escaping, it would make the file look partly unreadable
        // when it is opened again.
        written.setString("printerFolderPath", "/srv/a=b, c; d\n[e]");
        written.setValue(QStringLiteral("library/favorites"), QStringList{"x", "y"});
    }
    UserDefaults again(clean);
    QSignalSpy none(&again, &UserDefaults::unreadableFileKept);
    // The name differs from the stored one, so this is a real change that rewrites the file;
    // setting the same name again would prove nothing.
    again.setString("printerName", "Home");
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(QDir(dir.filePath("clean")).entryList(QDir::Files).size(), 1);
}

// Lines that are no key at all (words, a banner, binary bytes) make the settings reader report no
// error, yet the rewrite at the first change leaves them out: the file's own lines decide whether it
// read whole, and such a file is kept beside it first like any other that did not.
TEST(UserDefaults, LinesThatAreNoKeyAreKeptBeforeTheFirstRewrite) {
    qtTestApplication();
    struct Case {
        const char* name;
        QByteArray line;
    };
    // The binary case gives its length of 6 because it contains a zero byte, where a plain C
    // string would end after three bytes.
    const Case cases[] = {
        {"words", "this line is not a key"},
        {"a banner", "=== garbage ==="},
        {"binary bytes", QByteArray("\x01\xfe\xff\x00\x7f\x80", 6)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Tessarine.conf");
        // The bad line stands between two good keys, so the file has readable settings on both
        // sides of it.
        const QByteArray original = "[General]\nappearance=dark\n" + test.line + "\nuiTextScale=1.5\n";
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(original);
        }
        UserDefaults defaults(path);
        QSignalSpy kept(&defaults, &UserDefaults::unreadableFileKept);
        EXPECT_EQ(defaults.appearance(), QStringLiteral("dark"));
        defaults.setString("printerName", "Office");
        EXPECT_EQ(kept.count(), 1);
        // The loop goes on to the next case instead of ending the test, and the index into the spy
        // below is not reached without an entry.
        if (kept.count() != 1) {
            continue;
        }
        QFile keptFile(kept.at(0).at(0).toString());
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptFile.readAll(), original);
        // Keeping the copy does not stop the change itself from being saved under the original
        // path.
        EXPECT_EQ(UserDefaults(path).stringValue("printerName"), "Office");
    }
}

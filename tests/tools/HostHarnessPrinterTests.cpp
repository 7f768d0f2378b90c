// Print jobs over loopback: host_harness saves the fake guest's printer output in a folder.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "FakeGuest.h"
#include "TemporaryFolder.h"
#include "TestApplication.h"

// Runs host_harness as a child process that connects back to a FakeGuest, sends printed bytes each
// preceded by 0x50 with 0x46 ending the job, and checks where the job ends up: in a text file, or
// in the arguments and standard input of a print command. The guest is built before the process
// starts, because its port goes on the command line. Closing the connection is what lets the
// harness finish, so that comes before the wait for its exit. The last test has no guest: the
// harness must stop over its missing settings file.
TEST(HostHarnessPrinter, GuestPrintJobsAreSavedInThePrintFolder) {
    testApplication();
    TemporaryFolder temp;
    std::string folder = (temp.path() / "Printouts").string();

    FakeGuest guest;
    QProcess harness;
    harness.start(QStringLiteral(HOST_HARNESS_PATH),
                  {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(guest.port()),
                   QStringLiteral("--print-folder"), QString::fromStdString(folder)});
    ASSERT_TRUE(guest.acceptHost());
    // "A", CR, LF, "B", end of job; then an end of job with nothing pending.
    ASSERT_TRUE(guest.send({0x50, 0x41, 0x50, 0x0D, 0x50, 0x0A, 0x50, 0x42, 0x46, 0x46}));
    guest.closeConnection();
    // The folder is read only after the process has ended, so a file still being written cannot be
    // mistaken for the result.
    ASSERT_TRUE(harness.waitForFinished(10000));
    EXPECT_EQ(harness.exitCode(), 0);

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    // A single file shows that the second 0x46 produced no empty job. The assertion also guards
    // the uses of files[0] below.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].filename().string().starts_with("Tessarine-print-"));
    EXPECT_EQ(files[0].extension(), ".txt");
    // Four bytes were printed and three are stored: the pair 0x0D 0x0A becomes one newline.
    EXPECT_EQ(TemporaryFolder::read(files[0].string()), (std::vector<std::uint8_t>{'A', '\n', 'B'}));
}

TEST(HostHarnessPrinter, DefaultsFileAndPrintCommandSendTheJobToTheNamedPrinter) {
    testApplication();
    TemporaryFolder temp;
    const std::string dir = temp.path().string();
    // A print command that keeps its arguments and its standard input; each file appears whole.
    const std::string lp = dir + "/lp";
    {
        std::ofstream script(lp);
        // args is renamed before job, so once job exists args is complete too, and the test needs
        // to poll for job alone.
        script << "#!/bin/sh\n"
               << "printf '%s\\n' \"$@\" > '" << dir << "/args.tmp'\n"
               << "cat > '" << dir << "/job.tmp'\n"
               << "mv '" << dir << "/args.tmp' '" << dir << "/args'\n"
               << "mv '" << dir << "/job.tmp' '" << dir << "/job'\n";
    }
    // A file created by ofstream has no execute permission, and without it the harness could not
    // run the script.
    std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
    const std::string defaults = dir + "/defaults.ini";
    // The unnamed stream closes at the end of this statement, so the settings are on disk before
    // the harness starts.
    std::ofstream(defaults)
        << "[General]\nprinterSendToPrinter=true\nprinterName=Office\nprinterFormat=raw\n";

    FakeGuest guest;
    QProcess harness;
    harness.start(QStringLiteral(HOST_HARNESS_PATH),
                  {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(guest.port()),
                   QStringLiteral("--defaults"), QString::fromStdString(defaults), QStringLiteral("--lp"),
                   QString::fromStdString(lp)});
    ASSERT_TRUE(guest.acceptHost());
    ASSERT_TRUE(guest.send({0x50, 0x41, 0x50, 0x0A, 0x50, 0x42, 0x46}));
    // The print command runs in its own process: wait (generously) for what it was given.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(dir + "/job") && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(20);
    }
    guest.closeConnection();
    ASSERT_TRUE(harness.waitForFinished(10000));
    EXPECT_EQ(harness.exitCode(), 0) << harness.readAllStandardError().toStdString();
    EXPECT_EQ(TemporaryFolder::read(dir + "/job"), (std::vector<std::uint8_t>{'A', '\n', 'B'}));
    const auto args = TemporaryFolder::read(dir + "/args");
    // The script writes one argument per line. Office and raw come from the settings file, which
    // shows that both values reached the command.
    EXPECT_EQ(std::string(args.begin(), args.end()), "-d\nOffice\n-t\nTessarine\n-o\nraw\n");
}

TEST(HostHarnessPrinter, AMissingDefaultsFileEndsTheHarnessWithAnError) {
    TemporaryFolder temp;
    QProcess harness;
    harness.start(QStringLiteral(HOST_HARNESS_PATH),
                  {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:9"), QStringLiteral("--defaults"),
                   QString::fromStdString((temp.path() / "none.ini").string())});
    ASSERT_TRUE(harness.waitForFinished(10000));
    EXPECT_EQ(harness.exitCode(), 1);
}

// Print jobs over loopback: host_harness saves the fake guest's printer output in a folder.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <filesystem>

#include "FakeGuest.h"
#include "TemporaryFolder.h"

TEST(HostHarnessPrinter, GuestPrintJobsAreSavedInThePrintFolder) {
    static int argc = 1;
    static char name[] = "host_harness_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        static QCoreApplication app(argc, argv);
    }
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
    ASSERT_TRUE(harness.waitForFinished(10000));
    EXPECT_EQ(harness.exitCode(), 0);

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].filename().string().starts_with("Tessarine-print-"));
    EXPECT_EQ(files[0].extension(), ".txt");
    EXPECT_EQ(TemporaryFolder::read(files[0].string()), (std::vector<std::uint8_t>{'A', '\n', 'B'}));
}

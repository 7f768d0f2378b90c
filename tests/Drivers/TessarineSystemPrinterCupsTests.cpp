// The real print path: a private CUPS scheduler, a raw queue, and `lp`/`lpstat` from cups-client.
// Skipped when cupsd is not installed or cannot start here.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <optional>

#include "Drivers/TessarineSystemPrinter.h"
#include "QtTestApplication.h"

namespace {

constexpr const char* cupsdPath = "/usr/sbin/cupsd";
constexpr const char* lpadminPath = "/usr/sbin/lpadmin";

// The QFile closes when it goes out of scope, which flushes the text, so both configuration files
// are written out before the constructor starts cupsd.
bool writeText(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// A cupsd of its own, listening only on a socket in a temporary folder, reached by the cups-client
// programs through CUPS_SERVER.
class PrivateCups {
  public:
    // Each early return leaves running_ false; it turns true only once lpstat has had an answer,
    // so a test must ask isRunning() before it uses the queue.
    PrivateCups() {
        if (!QFile::exists(cupsdPath) || !QFile::exists(lpadminPath) || !dir_.isValid()) {
            return;
        }
        QString root = dir_.path();
        // The scheduler's helpers run as the lp user and need to reach the folders below.
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther);
        // These folders must match the paths given in cups-files.conf below.
        for (const char* sub : {"conf", "spool", "spool/tmp", "cache", "state", "log"}) {
            QDir(root).mkpath(sub);
        }
        // CUPS takes a value that starts with a slash as a Unix socket path, both after Listen and
        // in CUPS_SERVER, so one string serves for both.
        socket_ = root + "/cups.sock";
        // With no authentication and every operation allowed, lpadmin can add a queue without a
        // password prompt.
        writeText(root + "/conf/cupsd.conf",
                  QStringLiteral("Listen %1\n"
                                 "LogLevel warn\n"
                                 "Browsing Off\n"
                                 "DefaultAuthType None\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                 "    Allow all\n  </Limit>\n</Policy>\n")
                      .arg(socket_));
        writeText(root + "/conf/cups-files.conf", QStringLiteral("ServerRoot %1/conf\n"
                                                                 "RequestRoot %1/spool\n"
                                                                 "TempDir %1/spool/tmp\n"
                                                                 "CacheDir %1/cache\n"
                                                                 "StateDir %1/state\n"
                                                                 "ErrorLog %1/log/error_log\n"
                                                                 "AccessLog %1/log/access_log\n"
                                                                 "PageLog %1/log/page_log\n")
                                                      .arg(root));
        // An unset variable comes back as a null array, one set to nothing as an empty but
        // non-null array. Child processes inherit the environment, so the override has to be in
        // place before the first lpstat starts.
        savedServer_ = qgetenv("CUPS_SERVER");
        qputenv("CUPS_SERVER", socket_.toUtf8());
        daemon_.setProgram(cupsdPath);
        // -f keeps cupsd in the foreground. Without it the scheduler would detach, and daemon_
        // would be left tracking a process that has already ended.
        daemon_.setArguments({"-f", "-c", root + "/conf/cupsd.conf", "-s", root + "/conf/cups-files.conf"});
        daemon_.setProcessChannelMode(QProcess::MergedChannels);
        daemon_.start();
        if (!daemon_.waitForStarted(10000)) {
            return;
        }
        // The scheduler is ready once it answers a status query over its socket.
        for (int attempt = 0; attempt < 100 && daemon_.state() == QProcess::Running; ++attempt) {
            QProcess status;
            status.start("/usr/bin/lpstat", {"-r"});
            status.waitForFinished(10000);
            // The text is checked as well as the exit code: "scheduler is not running" does not
            // contain "is running", so that answer leads to another attempt.
            if (status.exitCode() == 0 && status.readAllStandardOutput().contains("is running")) {
                running_ = true;
                return;
            }
            QThread::msleep(100);
        }
    }
    ~PrivateCups() {
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(10000)) {
                daemon_.kill();
                daemon_.waitForFinished(10000);
            }
        }
        if (savedServer_.isNull()) {
            qunsetenv("CUPS_SERVER");
        } else {
            qputenv("CUPS_SERVER", savedServer_);
        }
    }
    bool isRunning() const { return running_; }
    // Joins the log file with what cupsd printed itself. Reading the process output consumes it,
    // hence the const_cast, and a second call does not return the same output again.
    QString errorLog() const {
        QFile file(dir_.filePath("log/error_log"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()) +
               QString::fromUtf8(const_cast<QProcess&>(daemon_).readAll());
    }

  private:
    // Members are destroyed in reverse order, so the folder, declared first, is deleted only after
    // daemon_ is gone.
    QTemporaryDir dir_;
    QString socket_;
    QByteArray savedServer_;
    QProcess daemon_;
    bool running_ = false;
};

bool runAdmin(const QStringList& arguments, QString* output) {
    QProcess admin;
    admin.setProcessChannelMode(QProcess::MergedChannels);
    admin.start(lpadminPath, arguments);
    bool finished = admin.waitForFinished(30000);
    *output = QString::fromUtf8(admin.readAll());
    // The exit code means something only after a normal exit, so a crash or a timeout is ruled out
    // first. The output is filled in either way, for the caller's failure message.
    return finished && admin.exitStatus() == QProcess::NormalExit && admin.exitCode() == 0;
}

} // namespace

// A file: device writes nothing for raw jobs (no filter runs for them), so the queue sends to the
// network printer backend, aimed at a listener in this test.
TEST(TessarineSystemPrinterCups, RawJobArrivesByteForByteAndTheQueueIsListed) {
    qtTestApplication();
    PrivateCups cups;
    if (!cups.isRunning()) {
        GTEST_SKIP() << "no private CUPS scheduler could be started here";
    }
    QTcpServer printerPort;
    // Port 0 lets the system pick a free port. The listener must exist before the queue, whose
    // address contains that port; the system also holds an early connection until the test accepts
    // it.
    ASSERT_TRUE(printerPort.listen(QHostAddress::LocalHost, 0));
    QString output;
    // After -p, -E enables the queue and makes it accept jobs; placed before -p it would ask for
    // encryption instead.
    ASSERT_TRUE(runAdmin({"-p", "TessarineRaw", "-E", "-v",
                          QStringLiteral("socket://127.0.0.1:%1").arg(printerPort.serverPort())},
                         &output))
        << output.toStdString();

    EXPECT_EQ(TessarineSystemPrinter::availablePrinters(), QStringList{"TessarineRaw"});
    TessarineSystemPrinter printer;

    Bytes job;
    // Makes 64 * 256 = 16384 bytes. Each round holds every byte value once in a different order
    // (round 0 starts 0, 1, 2 and round 1 starts 1, 0, 3), so a lost, swapped or translated byte
    // shows.
    for (int round = 0; round < 64; ++round) {
        for (int value = 0; value < 256; ++value) {
            job.push_back(static_cast<std::uint8_t>(value ^ round));
        }
    }
    std::optional<TessarinePrintSubmitter::Result> outcome;
    printer.submit(job, "TessarineRaw", TessarinePrinterOutputSettings::Format::raw,
                   [&](TessarinePrintSubmitter::Result r) { outcome = std::move(r); });
    // The completion is delivered as a posted event on this thread, so the submission must end
    // first and the events be sent after it.
    printer.waitForSubmissions();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->succeeded) << outcome->text;
    EXPECT_TRUE(QString::fromStdString(outcome->text).startsWith("request id is TessarineRaw-"));

    // A successful lp only means that the job was queued. The backend connects later, hence the
    // separate long wait.
    ASSERT_TRUE(printerPort.waitForNewConnection(60000)) << cups.errorLog().toStdString();
    QTcpSocket* connection = printerPort.nextPendingConnection();
    QByteArray received;
    while (connection->state() == QAbstractSocket::ConnectedState && connection->waitForReadyRead(60000)) {
        received += connection->readAll();
    }
    // Picks up bytes that arrived together with the close, after which the loop no longer runs.
    received += connection->readAll();
    EXPECT_EQ(received,
              QByteArray(reinterpret_cast<const char*>(job.data()), static_cast<qsizetype>(job.size())));
}
